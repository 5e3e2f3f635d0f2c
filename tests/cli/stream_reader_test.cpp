// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The stream reader: block boundaries in every coding mode, the problems it
// reports, bounds safety on any bytes, and coding mode detection.
#include "ruv_stream/stream_reader.h"

#include <gtest/gtest.h>

#include "fixture_streams.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::stream {
namespace {

using testing::BuildStream;
using testing::FixtureStream;
using testing::Piece;
using testing::TypicalStream;

struct CodeCase {
  std::vector<uint8_t> bytes;
  uint32_t type;
  uint32_t frames;
  uint32_t headerBits;
};

// Every code word, with the one and two-byte headers; mode 1 frames for the
// frame-carrying types. A frameless block's header is its whole byte.
TEST(BlockHeader, EveryCodeWordGivesItsTypeAndFrames) {
  const std::vector<CodeCase> cases = {
      {{0x00}, 1, 8, 1},         {{0x7F}, 1, 8, 1},     {{0x80}, 2, 0, 8},     {{0xBF}, 2, 0, 8},
      {{0xC0}, 8, 8, 6},         {{0xDF}, 8, 8, 6},     {{0xE0}, 0x300, 0, 8}, {{0xE8}, 0x400, 0, 8},
      {{0xF0}, 0x200, 0, 8},     {{0xF8}, 0x100, 0, 8}, {{0xF9}, 0x8000, 0, 8}, {{0xFA, 0x00}, 3, 0, 16},
      {{0xFA, 0x05}, 3, 5, 16},  {{0xFB}, 4, 0, 8},     {{0xFF}, 0x500, 0, 8},
  };
  for (const CodeCase& c : cases) {
    std::vector<uint8_t> data = c.bytes;
    data.resize(400, 0);  // room for eight mode 1 frames
    const BlockInfo block = ReadBlockAt(data, 0, 1);
    SCOPED_TRACE(::testing::Message() << "first byte 0x" << std::hex << int{c.bytes[0]});
    EXPECT_EQ(block.type, c.type);
    EXPECT_EQ(block.frames, c.frames);
    EXPECT_EQ(block.headerBits, c.headerBits);
    EXPECT_EQ(block.bytes, (c.headerBits + 138 * c.frames + 7) / 8);
    EXPECT_FALSE(block.truncated);
  }
  for (const uint8_t invalid : {uint8_t{0xFC}, uint8_t{0xFD}, uint8_t{0xFE}}) {
    const std::vector<uint8_t> data = {invalid, 0, 0};
    EXPECT_EQ(ReadBlockAt(data, 0, 0).type, kBlockTypeInvalid);
    EXPECT_EQ(ClassOfBlockType(kBlockTypeInvalid), BlockClass::kInvalid);
  }
}

TEST(FrameBits, ModeTwoLengthFollowsTheFourFlags) {
  for (uint32_t flags = 0; flags < 16; ++flags) {
    FrameCodes codes;
    uint32_t set = 0;
    for (uint32_t s = 0; s < 4; ++s) {
      codes.fixedPresent[s] = (flags >> s) & 1u;
      set += codes.fixedPresent[s];
    }
    BitWriter writer;
    writer.Write(0, 3);  // start mid-byte
    WriteFrame(writer, CodingMode::kChosenPerSubframe, codes);
    writer.PadToByte();
    EXPECT_EQ(FrameBitsAt(writer.Bytes(), 3, 2), 86 + 28 * set) << "flags " << flags;
    // With the flags cut off, the length is unknown.
    const std::span<const uint8_t> cut(writer.Bytes().data(), (3 + 82 + 3) / 8);
    EXPECT_FALSE(FrameBitsAt(cut, 3, 2).has_value());
  }
  const std::vector<uint8_t> none;
  EXPECT_EQ(FrameBitsAt(none, 0, 0), 194u);
  EXPECT_EQ(FrameBitsAt(none, 0, 1), 138u);
}

class EveryMode : public ::testing::TestWithParam<uint32_t> {};

// Boundaries agree with the writer's blocks in each mode, long counted blocks included.
TEST_P(EveryMode, LayoutFindsEveryBlockTheWriterMade) {
  const uint32_t mode = GetParam();
  const FixtureStream fixture =
      BuildStream(mode,
                  {{Piece::kEightFrames}, {Piece::kSilent}, {Piece::kCounted, 0}, {Piece::kCounted, 3},
                   {Piece::kFrameless}, {Piece::kCounted, 40}, {Piece::kEightFrames}, {Piece::kEndOfStream}},
                  true, 7);
  const StreamLayout layout = ReadStreamLayout(fixture.bytes, mode);
  ASSERT_EQ(layout.header.status, HeaderStatus::kOk);
  EXPECT_TRUE(layout.problems.empty());
  EXPECT_TRUE(layout.endOfStream);
  EXPECT_EQ(layout.soundBytes, fixture.bytes.size());
  ASSERT_EQ(layout.blocks.size(), fixture.blockOffsets.size());
  uint64_t frames = 0;
  for (size_t i = 0; i < layout.blocks.size(); ++i) {
    EXPECT_EQ(layout.blocks[i].offset, fixture.blockOffsets[i]) << "block " << i;
    EXPECT_EQ(layout.blocks[i].bytes, fixture.blockBytes[i]) << "block " << i;
    EXPECT_EQ(layout.blocks[i].completeFrames, layout.blocks[i].frames);
    frames += layout.blocks[i].frames;
  }
  EXPECT_EQ(frames, fixture.frames);
  EXPECT_EQ(layout.blocks[5].frames, 40u);
  EXPECT_GT(layout.blocks[5].bytes, kDecoderInputBytes);
  EXPECT_EQ(layout.blocks[1].DurationMs(), 240u);
}

// Untagged streams of each mode are recognised by parsing alone.
TEST_P(EveryMode, DetectionByParsingFindsTheMode) {
  const uint32_t mode = GetParam();
  const FixtureStream fixture = TypicalStream(mode, false, 11, 6);
  const ModeDetection detection = DetectCodingMode(fixture.bytes, std::nullopt);
  EXPECT_EQ(detection.mode, mode);
  EXPECT_EQ(detection.source, ModeSource::kParse);
  EXPECT_TRUE(detection.tried);
  EXPECT_TRUE(detection.trials[mode].clean);
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode, ::testing::Values(0u, 1u, 2u));

TEST(StreamHeader, ChecksLeadRateAndVersionInOrder) {
  const auto good = MakeStreamHeader({2, 3, 4, 5, 6, 7, 8});
  const std::vector<uint8_t> whole(good.begin(), good.end());
  StreamHeaderInfo info = ReadStreamHeader(whole);
  EXPECT_EQ(info.status, HeaderStatus::kOk);
  EXPECT_EQ(info.sampleRate, 8000u);
  EXPECT_EQ(info.extra, (std::array<uint32_t, 7>{2, 3, 4, 5, 6, 7, 8}));

  struct Case {
    size_t at;
    uint8_t value;
    HeaderStatus status;
  };
  for (const Case& c : {Case{0, 0xF9, HeaderStatus::kBadLead}, Case{1, 0x40, HeaderStatus::kBadRate},
                        Case{4, 0x02, HeaderStatus::kBadVersion}}) {
    std::vector<uint8_t> bad = whole;
    bad[c.at] = c.value;
    EXPECT_EQ(ReadStreamHeader(bad).status, c.status) << "byte " << c.at;
  }
  EXPECT_EQ(ReadStreamHeader(std::span(whole).first(18)).status, HeaderStatus::kTooShort);
  std::vector<uint8_t> ffff = whole;
  ffff[17] = ffff[18] = 0xFF;
  EXPECT_EQ(ReadStreamHeader(ffff).extra[6], 65535u);
}

struct DamageCase {
  const char* name;
  ProblemKind kind;
};

// A mode 1 stream damaged in the ways files get damaged.
TEST(StreamLayout, ReportsEachKindOfDamageAtItsOffset) {
  const FixtureStream fixture = TypicalStream(1, true, 3);
  const size_t last = fixture.blockOffsets.size() - 2;  // the counted block before the end block
  const size_t endAt = fixture.blockOffsets.back();

  {  // Cut inside the counted block of 5 frames, after two whole frames.
    const size_t keep = fixture.blockOffsets[last] + (16 + 2 * 138 + 60) / 8;
    const std::span<const uint8_t> cut(fixture.bytes.data(), keep);
    const StreamLayout layout = ReadStreamLayout(cut, 1);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_EQ(layout.problems[0].kind, ProblemKind::kTruncatedBlock);
    EXPECT_EQ(layout.problems[0].offset, fixture.blockOffsets[last]);
    EXPECT_EQ(layout.problems[0].code, 5u);
    EXPECT_EQ(layout.soundBytes, fixture.blockOffsets[last]);
    EXPECT_EQ(ReadBlockAt(cut, fixture.blockOffsets[last], 1).completeFrames, 2u);
  }
  {  // An invalid code word where the third block starts.
    std::vector<uint8_t> bad = fixture.bytes;
    bad[fixture.blockOffsets[2]] = 0xFD;
    const StreamLayout layout = ReadStreamLayout(bad, 1);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_EQ(layout.problems[0].kind, ProblemKind::kInvalidBlock);
    EXPECT_EQ(layout.problems[0].offset, fixture.blockOffsets[2]);
    EXPECT_EQ(layout.problems[0].code, 0xFDu);
    EXPECT_EQ(layout.blocks.size(), 2u);
    EXPECT_TRUE(LosesSpeech(ProblemKind::kInvalidBlock));
  }
  {  // Stray bytes after the end-of-stream block.
    std::vector<uint8_t> extra = fixture.bytes;
    extra.insert(extra.end(), {1, 2, 3});
    const StreamLayout layout = ReadStreamLayout(extra, 1);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_EQ(layout.problems[0].kind, ProblemKind::kTrailingData);
    EXPECT_EQ(layout.problems[0].offset, endAt + 1);
    EXPECT_EQ(layout.problems[0].bytes, 3u);
    EXPECT_TRUE(layout.endOfStream);
    EXPECT_FALSE(LosesSpeech(ProblemKind::kTrailingData));
  }
  {  // No end-of-stream block.
    const StreamLayout layout = ReadStreamLayout(std::span(fixture.bytes).first(endAt), 1);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_EQ(layout.problems[0].kind, ProblemKind::kNoEndOfStream);
    EXPECT_EQ(layout.problems[0].offset, endAt);
    EXPECT_FALSE(layout.endOfStream);
  }
  {  // A counted block cut right after its code word.
    std::vector<uint8_t> cut(fixture.bytes.begin(), fixture.bytes.begin() + static_cast<long>(endAt));
    cut.push_back(0xFA);
    const StreamLayout layout = ReadStreamLayout(cut, 1);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_EQ(layout.problems[0].kind, ProblemKind::kTruncatedBlock);
    EXPECT_EQ(layout.problems[0].offset, endAt);
  }
}

// Every prefix of a stream, in every mode, parses without reading past it
// (checked by the sanitizers) and reports at most one problem, at its end.
TEST(StreamLayout, EveryPrefixParsesSafely) {
  for (uint32_t mode = 0; mode < 3; ++mode) {
    const FixtureStream fixture = TypicalStream(mode, true, 5, 2);
    for (size_t n = 0; n <= fixture.bytes.size(); ++n) {
      std::vector<uint8_t> prefix(fixture.bytes.begin(), fixture.bytes.begin() + static_cast<long>(n));
      const StreamLayout layout = ReadStreamLayout(prefix, mode);
      if (n < kStreamHeaderBytes) {
        EXPECT_EQ(layout.header.status, HeaderStatus::kTooShort);
        continue;
      }
      ASSERT_LE(layout.problems.size(), 1u);
      EXPECT_LE(layout.soundBytes, n);
      if (n < fixture.bytes.size()) {
        ASSERT_EQ(layout.problems.size(), 1u) << "mode " << mode << " prefix " << n;
        EXPECT_TRUE(layout.problems[0].kind == ProblemKind::kTruncatedBlock ||
                    layout.problems[0].kind == ProblemKind::kNoEndOfStream);
      }
    }
  }
}

TEST(StreamLayout, AnyBytesParseSafely) {
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    const auto header = MakeStreamHeader({});
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const size_t extra = (round * 37) % 700;
    for (size_t i = 0; i < extra; ++i) {
      seed = seed * 1664525u + 1013904223u;
      bytes.push_back(static_cast<uint8_t>(seed >> 24));
    }
    for (uint32_t mode = 0; mode < 4; ++mode) {  // mode 3 reads like mode 0
      const StreamLayout layout = ReadStreamLayout(bytes, mode);
      EXPECT_LE(layout.soundBytes, bytes.size());
      EXPECT_EQ(layout.problems.size(), 1u - (layout.endOfStream && layout.soundBytes == bytes.size() ? 1u : 0u));
    }
    static_cast<void>(DetectCodingMode(bytes, std::nullopt));
  }
}

TEST(ModeDetection, GivenModeThenHeaderTagComeFirst) {
  const FixtureStream tagged = TypicalStream(2, true);
  EXPECT_EQ(DetectCodingMode(tagged.bytes, 1u).mode, 1u);
  EXPECT_EQ(DetectCodingMode(tagged.bytes, 1u).source, ModeSource::kGiven);
  const ModeDetection byTag = DetectCodingMode(tagged.bytes, std::nullopt);
  EXPECT_EQ(byTag.mode, 2u);
  EXPECT_EQ(byTag.source, ModeSource::kHeaderTag);
  EXPECT_FALSE(byTag.tried);

  // A tag counts only with its magic and revision: these extra fields parse.
  std::vector<uint8_t> foreign = TypicalStream(1, false).bytes;
  foreign[5] = 0x52;  // magic "R" without "V"
  foreign[8] = 2;     // would claim mode 2
  const ModeDetection parsed = DetectCodingMode(foreign, std::nullopt);
  EXPECT_EQ(parsed.source, ModeSource::kParse);
  EXPECT_EQ(parsed.mode, 1u);
}

TEST(ModeDetection, StreamWithoutFramesNeedsNoMode) {
  const FixtureStream fixture =
      BuildStream(0, {{Piece::kFrameless}, {Piece::kCounted, 0}, {Piece::kEndOfStream}}, false);
  const ModeDetection detection = DetectCodingMode(fixture.bytes, std::nullopt);
  EXPECT_EQ(detection.source, ModeSource::kNoFrames);
  EXPECT_EQ(detection.mode, 0u);
}

// Bytes that read as a clean stream in both mode 0 and mode 1: a counted block
// of four frames is 71 bytes in mode 1 and 99 in mode 0; in mode 1 the
// difference reads as 28 frameless blocks.
TEST(ModeDetection, TwoCleanParsesAreAmbiguous) {
  const auto header = MakeStreamHeader({});
  std::vector<uint8_t> bytes(header.begin(), header.end());
  const size_t start = bytes.size();
  bytes.push_back(0xFA);
  bytes.push_back(4);
  bytes.resize(start + 71, 0x00);
  bytes.resize(start + 99, 0x80);
  bytes.push_back(kEndOfStreamByte);
  ASSERT_TRUE(ReadStreamLayout(bytes, 0).problems.empty());
  ASSERT_TRUE(ReadStreamLayout(bytes, 1).problems.empty());
  const ModeDetection detection = DetectCodingMode(bytes, std::nullopt);
  EXPECT_FALSE(detection.mode.has_value());
  EXPECT_EQ(detection.source, ModeSource::kUndecided);
  EXPECT_TRUE(detection.trials[0].clean && detection.trials[1].clean);
}

// Without an end-of-stream block, a parse that stops with the data counts
// only against modes that meet an invalid code word. Here mode 1 reads two
// counted blocks of one frame (20 bytes each); mode 0 reads 27 bytes and mode
// 2 (flags clear) 13 bytes, and then each meets 0xFD.
TEST(ModeDetection, StreamWithoutEndNeedsTheOtherModesRuledOut) {
  const auto header = MakeStreamHeader({});
  std::vector<uint8_t> bytes(header.begin(), header.end());
  const size_t start = bytes.size();
  bytes.resize(start + 40, 0x00);
  bytes[start] = bytes[start + 20] = 0xFA;
  bytes[start + 1] = bytes[start + 21] = 1;
  bytes[start + 13] = bytes[start + 27] = 0xFD;
  ModeDetection detection = DetectCodingMode(bytes, std::nullopt);
  EXPECT_EQ(detection.mode, 1u);
  EXPECT_EQ(detection.source, ModeSource::kParse);

  bytes[start + 27] = 0x00;  // mode 0 now runs into the end of the data instead
  detection = DetectCodingMode(bytes, std::nullopt);
  EXPECT_FALSE(detection.mode.has_value());
  EXPECT_TRUE(detection.trials[1].clean);
}

// Over many untagged streams, detection never names a wrong mode: whole
// streams get theirs (or, rarely, a request for --mode), damaged ones always
// get the request, since a wrong mode meets damage as readily as the right one.
TEST(ModeDetection, NeverPicksAWrongMode) {
  int undecided = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      const FixtureStream fixture = TypicalStream(mode, false, seed, 1 + seed % 9);
      const ModeDetection whole = DetectCodingMode(fixture.bytes, std::nullopt);
      if (whole.mode) {
        EXPECT_EQ(*whole.mode, mode) << "seed " << seed;
      } else {
        ++undecided;
      }
      // Cut inside the last eight-frame block.
      const size_t cutAt = fixture.blockOffsets[fixture.blockOffsets.size() - 3] + 40;
      const ModeDetection damaged = DetectCodingMode(std::span(fixture.bytes).first(cutAt), std::nullopt);
      EXPECT_FALSE(damaged.mode.has_value()) << "seed " << seed << " mode " << mode;
    }
  }
  EXPECT_LT(undecided, 20) << "of 450 whole streams";
}

}  // namespace
}  // namespace ruv::stream

namespace ruv::stream {
namespace {

// A small deterministic generator for the mutations below.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// One mutation of the kinds a fuzzer makes: a bit flipped, a byte replaced,
// bytes inserted or removed, the end cut off. The header stays untouched.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, uint32_t& state) {
  const size_t body = bytes.size() - kStreamHeaderBytes;
  const size_t at = kStreamHeaderBytes + NextRandom(state) % body;
  switch (NextRandom(state) % 5) {
    case 0: bytes[at] ^= static_cast<uint8_t>(1u << (NextRandom(state) % 8)); break;
    case 1: bytes[at] = static_cast<uint8_t>(NextRandom(state)); break;
    case 2: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 1 + NextRandom(state) % 8,
                         static_cast<uint8_t>(NextRandom(state))); break;
    case 3: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + NextRandom(state) % 8)));
      break;
    default: bytes.resize(at); break;
  }
  return bytes;
}

// Damaged untagged streams: whatever mode detection settles on by parsing
// must be the stream's own; when it cannot be sure it asks for --mode.
TEST(ModeDetection, MutatedStreamsNeverGetAWrongMode) {
  uint32_t state = 12;
  int wrong = 0, right = 0, undecided = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t mode = static_cast<uint32_t>(i % 3);
    const FixtureStream fixture = TypicalStream(mode, false, static_cast<uint32_t>(i), 1 + static_cast<uint32_t>(i) % 6);
    const std::vector<uint8_t> damaged = Mutate(fixture.bytes, state);
    const ModeDetection detection = DetectCodingMode(damaged, std::nullopt);
    if (!detection.mode) {
      ++undecided;
    } else if (*detection.mode == mode || detection.source == ModeSource::kNoFrames) {
      ++right;
    } else {
      ++wrong;
      const ModeTrial& t = detection.trials[*detection.mode];
      const ModeTrial& r = detection.trials[mode];
      ADD_FAILURE() << "stream " << i << " of mode " << mode << " (" << fixture.bytes.size() << " -> " << damaged.size()
                    << " bytes) taken as mode " << *detection.mode << ": " << t.blocks << " blocks, " << t.frames
                    << " frames; own mode: " << r.blocks << " blocks, problem at "
                    << (r.firstProblem ? r.firstProblem->offset : 0);
    }
  }
  EXPECT_EQ(wrong, 0) << right << " right, " << undecided << " undecided";
}

}  // namespace
}  // namespace ruv::stream

namespace ruv::stream {
namespace {

// The walk of a stream fed in pieces finds what the walk of the whole finds,
// whatever the pieces, for whole, cut, damaged and trailing streams.
TEST(LayoutWalker, PiecesGiveTheLayoutOfTheWhole) {
  for (uint32_t mode = 0; mode < 3; ++mode) {
    const FixtureStream fixture = TypicalStream(mode, true, 30 + mode);
    std::vector<std::vector<uint8_t>> streams = {fixture.bytes};
    streams.emplace_back(fixture.bytes.begin(), fixture.bytes.end() - 40);  // cut inside a block
    streams.push_back(fixture.bytes);
    streams.back()[fixture.blockOffsets[2]] = 0xFE;  // an invalid code word
    streams.push_back(fixture.bytes);
    streams.back().insert(streams.back().end(), {1, 2, 3});  // trailing bytes
    for (const std::vector<uint8_t>& bytes : streams) {
      const StreamLayout whole = ReadStreamLayout(bytes, mode);
      for (size_t piece : {size_t{1}, size_t{7}, size_t{64}}) {
        LayoutWalker walker(mode);
        std::vector<BlockInfo> blocks;
        for (size_t at = 0; at < bytes.size(); at += piece) {
          walker.Feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), &blocks);
        }
        walker.Finish();
        ASSERT_EQ(blocks.size(), whole.blocks.size()) << "mode " << mode << ", pieces of " << piece;
        for (size_t i = 0; i < blocks.size(); ++i) {
          EXPECT_EQ(blocks[i].offset, whole.blocks[i].offset);
          EXPECT_EQ(blocks[i].bytes, whole.blocks[i].bytes);
          EXPECT_EQ(blocks[i].type, whole.blocks[i].type);
        }
        ASSERT_EQ(walker.problems().size(), whole.problems.size());
        for (size_t i = 0; i < whole.problems.size(); ++i) {
          EXPECT_EQ(walker.problems()[i].kind, whole.problems[i].kind);
          EXPECT_EQ(walker.problems()[i].offset, whole.problems[i].offset);
          EXPECT_EQ(walker.problems()[i].bytes, whole.problems[i].bytes);
        }
        EXPECT_EQ(walker.soundBytes(), whole.soundBytes);
        EXPECT_EQ(walker.endOfStream(), whole.endOfStream);
      }
    }
  }
}

// A wrong lead byte is refused with the first byte.
TEST(LayoutWalker, RefusesALeadByteAtOnce) {
  LayoutWalker refused(1);
  const uint8_t first = 0x52;
  refused.Feed({&first, 1});
  EXPECT_TRUE(refused.headerDone());
  EXPECT_EQ(refused.header().status, HeaderStatus::kBadLead);
  EXPECT_FALSE(refused.wantsMore());
}

}  // namespace
}  // namespace ruv::stream
