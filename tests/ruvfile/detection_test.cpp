// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruvfile's framing of a stream and its coding-mode detection: where every
// kind of block ends (RuvFileBlockLength and the table, against the stream
// writer's blocks), bounds on any bytes; the order of given mode, tag and
// parsing; the margin that parsing must win by, so that damaged or foreign
// streams are never given a wrong mode; what each mode's trial reports; the
// counts by kind; and a scan of endless input in constant memory that finds
// what a walk of the whole finds.
#include <algorithm>
#include <cstdlib>

#include "fixture_streams.h"
#include "ruv_stream/stream_writer.h"
#include "stream_helpers.h"

namespace ruvfile_test {
namespace {

using ruv::testing::BuildStream;
using ruv::testing::FixtureStream;
using ruv::testing::Piece;
using ruv::testing::TypicalStream;

RuvFileDetection Detect(const std::vector<uint8_t>& bytes, int32_t given = -1) {
  RuvFileDetection d{};
  EXPECT_EQ(RuvFileDetectMode(bytes.data(), bytes.size(), given, &d), RUVFILE_OK);
  return d;
}

std::vector<uint8_t> PlainHeader() {
  const auto header = ruv::stream::MakeStreamHeader({});
  return {header.begin(), header.end()};
}

uint32_t NextRandomByte(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 24;
}

struct CodeCase {
  std::vector<uint8_t> bytes;
  uint32_t type;
  uint32_t frames;
  uint32_t headerBits;
};

// Every code word, with the one- and two-byte headers, in mode 1; a
// frameless block's header is its whole byte. No code word: no block.
TEST(Extent, EveryCodeWordGivesItsTypeFramesAndLength) {
  const std::vector<CodeCase> cases = {
      {{0x00}, 1, 8, 1},         {{0x7F}, 1, 8, 1},     {{0x80}, 2, 0, 8},     {{0xBF}, 2, 0, 8},
      {{0xC0}, 8, 8, 6},         {{0xDF}, 8, 8, 6},     {{0xE0}, 0x300, 0, 8}, {{0xE8}, 0x400, 0, 8},
      {{0xF0}, 0x200, 0, 8},     {{0xF8}, 0x100, 0, 8}, {{0xF9}, 0x8000, 0, 8}, {{0xFA, 0x00}, 3, 0, 16},
      {{0xFA, 0x05}, 3, 5, 16},  {{0xFB}, 4, 0, 8},     {{0xFF}, 0x500, 0, 8},
  };
  for (const CodeCase& c : cases) {
    std::vector<uint8_t> data = c.bytes;
    data.resize(400, 0);  // room for eight mode 1 frames
    SCOPED_TRACE(::testing::Message() << "first byte 0x" << std::hex << int{c.bytes[0]});
    RuvFileBlockExtent e{};
    ASSERT_EQ(RuvFileBlockLength(data.data(), data.size(), 1, &e), RUVFILE_OK);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.frames, c.frames);
    EXPECT_EQ(e.completeFrames, c.frames);
    EXPECT_EQ(e.bytes, (c.headerBits + 138 * c.frames + 7) / 8);
    EXPECT_EQ(e.whole, 1u);
    // One byte short of it, the block is not whole.
    ASSERT_EQ(RuvFileBlockLength(data.data(), e.bytes - 1, 1, &e), RUVFILE_OK);
    EXPECT_EQ(e.whole, 0u);
  }
  for (const uint8_t invalid : {uint8_t{0xFC}, uint8_t{0xFD}, uint8_t{0xFE}}) {
    const std::vector<uint8_t> data = {invalid, 0, 0};
    RuvFileBlockExtent e{77, 77, 77, 77, 77, 0};
    EXPECT_EQ(RuvFileBlockLength(data.data(), data.size(), 0, &e), RUVFILE_ERR_INVALID_BLOCK);
    EXPECT_EQ(e.type, 77u);  // a failed call writes nothing
  }
  RuvFileBlockExtent e{};
  EXPECT_EQ(RuvFileBlockLength(nullptr, 0, 0, &e), RUVFILE_OK);
  EXPECT_EQ(e.whole, 0u);
  EXPECT_EQ(RuvFileBlockLength(nullptr, 0, 3, &e), RUVFILE_ERR_ARGUMENT);
}

// In mode 2 a frame's four flags give its length: 86 bits and 28 per flag.
TEST(Extent, ModeTwoFramesFollowTheirFlags) {
  for (uint32_t flags = 0; flags < 16; ++flags) {
    ruv::stream::FrameCodes codes;
    uint32_t set = 0;
    for (uint32_t s = 0; s < 4; ++s) {
      codes.fixedPresent[s] = (flags >> s) & 1u;
      set += codes.fixedPresent[s];
    }
    const std::vector<ruv::stream::FrameCodes> one(1, codes);
    const std::vector<uint8_t> block =
        ruv::stream::MakeBlock(ruv::stream::BlockKind::kCounted, ruv::CodingMode::kChosenPerSubframe, one);
    RuvFileBlockExtent e{};
    ASSERT_EQ(RuvFileBlockLength(block.data(), block.size(), 2, &e), RUVFILE_OK);
    EXPECT_EQ(e.bytes, (16 + 86 + 28 * set + 7) / 8) << "flags " << flags;
    EXPECT_EQ(e.whole, 1u);
    // With the flags cut off, the frame's length is not known: not whole.
    ASSERT_EQ(RuvFileBlockLength(block.data(), (16 + 82 + 3) / 8, 2, &e), RUVFILE_OK);
    EXPECT_EQ(e.whole, 0u);
    EXPECT_EQ(e.completeFrames, 0u);
  }
}

// Every prefix of a stream, in every mode, opens without reading past it
// (checked by the sanitizers) and reports a cut or a missing end; random
// bytes after a header open or are refused, never more.
TEST(Extent, EveryPrefixAndAnyBytesReadSafely) {
  for (uint32_t mode = 0; mode < 3; ++mode) {
    const FixtureStream fixture = TypicalStream(mode, true, 5, 2);
    for (size_t n = RUV_STREAM_HEADER_BYTES; n <= fixture.bytes.size(); ++n) {
      const std::vector<uint8_t> prefix(fixture.bytes.begin(), fixture.bytes.begin() + long(n));
      RuvFile* file = nullptr;
      ASSERT_EQ(RuvFileOpenMemory(prefix.data(), prefix.size(), nullptr, &file, nullptr), RUVFILE_OK);
      RuvFileInfo info{};
      RuvFileInfoGet(file, &info);
      EXPECT_LE(info.soundBytes, n);
      if (n < fixture.bytes.size()) {
        EXPECT_TRUE(info.problem == RUVFILE_PROBLEM_TRUNCATED_BLOCK || info.problem == RUVFILE_PROBLEM_NO_END)
            << "mode " << mode << " prefix " << n;
      } else {
        EXPECT_EQ(info.problem, RUVFILE_PROBLEM_NONE);
      }
      RuvFileClose(file);
    }
  }
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = PlainHeader();
    const size_t extra = size_t(round * 37) % 700;
    for (size_t i = 0; i < extra; ++i) bytes.push_back(uint8_t(NextRandomByte(seed)));
    for (int32_t mode = 0; mode < 3; ++mode) {
      const RuvFileDetection d = Detect(bytes, mode);
      EXPECT_LE(d.trials[mode].blocks, bytes.size());
      const bool ended = d.trials[mode].endOfStream && d.trials[mode].problem == RUVFILE_PROBLEM_NONE;
      EXPECT_EQ(d.trials[mode].problem == RUVFILE_PROBLEM_NONE, ended);
    }
  }
}

// A wrong lead byte is refused as it comes, without waiting for the rest of the header.
TEST(Extent, ALeadByteIsRefusedAtOnce) {
  const std::vector<uint8_t> bytes(64, 0xFD);  // the code word of no block
  ChunkReader reader{&bytes, 1};
  const RuvFileCallbacks callbacks = reader.Callbacks(false);
  RuvFile* file = nullptr;
  RuvFileError error{};
  EXPECT_EQ(RuvFileOpenCallbacks(&callbacks, nullptr, &file, &error), RUVFILE_ERR_NOT_A_STREAM);
  EXPECT_EQ(reader.reads, 1u);
}

TEST(Detection, GivenModeThenHeaderTagThenParsing) {
  const FixtureStream tagged = TypicalStream(2, true);
  EXPECT_EQ(Detect(tagged.bytes, 1).mode, 1);
  EXPECT_EQ(Detect(tagged.bytes, 1).source, RUVFILE_MODE_GIVEN);
  const RuvFileDetection byTag = Detect(tagged.bytes);
  EXPECT_EQ(byTag.mode, 2);
  EXPECT_EQ(byTag.source, RUVFILE_MODE_TAG);
  EXPECT_EQ(byTag.otherMode, -1);  // the tag is right

  // A tag counts only with its magic and revision: these extra fields parse.
  std::vector<uint8_t> foreign = TypicalStream(1, false).bytes;
  foreign[5] = 0x52;  // magic "R" without "V"
  foreign[8] = 2;     // would claim mode 2
  const RuvFileDetection parsed = Detect(foreign);
  EXPECT_EQ(parsed.source, RUVFILE_MODE_PARSE);
  EXPECT_EQ(parsed.mode, 1);
  EXPECT_EQ(parsed.tried, 1u);
}

TEST(Detection, StreamWithoutFramesNeedsNoMode) {
  const FixtureStream fixture =
      BuildStream(0, {{Piece::kFrameless}, {Piece::kCounted, 0}, {Piece::kEndOfStream}}, false);
  const RuvFileDetection d = Detect(fixture.bytes);
  EXPECT_EQ(d.source, RUVFILE_MODE_NO_FRAMES);
  EXPECT_EQ(d.mode, 0);
}

// Bytes that read as a clean stream in both mode 0 and mode 1: a counted block
// of four frames is 71 bytes in mode 1 and 99 in mode 0; in mode 1 the
// difference reads as 28 frameless blocks.
TEST(Detection, TwoCleanParsesAreAmbiguous) {
  std::vector<uint8_t> bytes = PlainHeader();
  const size_t start = bytes.size();
  bytes.push_back(0xFA);
  bytes.push_back(4);
  bytes.resize(start + 71, 0x00);
  bytes.resize(start + 99, 0x80);
  bytes.push_back(RUV_BLOCK_END_BYTE);
  const RuvFileDetection d = Detect(bytes);
  EXPECT_EQ(d.mode, -1);
  EXPECT_EQ(d.source, RUVFILE_MODE_AMBIGUOUS);
  EXPECT_EQ(d.candidates, 3u);
  EXPECT_TRUE(d.trials[0].clean && d.trials[0].endOfStream && d.trials[1].clean && d.trials[1].endOfStream);
}

// Without an end-of-stream block, a parse that stops with the data counts
// only against modes that meet an invalid code word. Here mode 1 reads two
// counted blocks of one frame (20 bytes each); mode 0 reads 27 bytes and mode
// 2 (flags clear) 13 bytes, and then each meets 0xFD.
TEST(Detection, StreamWithoutEndNeedsTheOtherModesRuledOut) {
  std::vector<uint8_t> bytes = PlainHeader();
  const size_t start = bytes.size();
  bytes.resize(start + 40, 0x00);
  bytes[start] = bytes[start + 20] = 0xFA;
  bytes[start + 1] = bytes[start + 21] = 1;
  bytes[start + 13] = bytes[start + 27] = 0xFD;
  RuvFileDetection d = Detect(bytes);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.source, RUVFILE_MODE_PARSE);
  EXPECT_EQ(d.trials[0].problem, RUVFILE_PROBLEM_INVALID_BLOCK);
  EXPECT_EQ(d.trials[0].problemOffset, start + 27);
  EXPECT_EQ(d.trials[0].problemCode, 0xFDu);
  EXPECT_EQ(d.trials[0].problemBytes, 13u);

  bytes[start + 27] = 0x00;  // mode 0 now runs into the end of the data instead
  d = Detect(bytes);
  EXPECT_EQ(d.mode, -1);
  EXPECT_TRUE(d.trials[1].clean);
}

// Over many untagged streams, detection never names a wrong mode: whole
// streams get theirs (or, rarely, a request for the mode), damaged ones
// always get the request, since a wrong mode meets damage as readily as the
// right one.
TEST(Detection, NeverPicksAWrongMode) {
  int undecided = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      const FixtureStream fixture = TypicalStream(mode, false, seed, 1 + seed % 9);
      const RuvFileDetection whole = Detect(fixture.bytes);
      if (whole.mode >= 0) {
        EXPECT_EQ(whole.mode, int32_t(mode)) << "seed " << seed;
      } else {
        ++undecided;
      }
      // Cut inside the last eight-frame block.
      const size_t cutAt = fixture.blockOffsets[fixture.blockOffsets.size() - 3] + 40;
      const std::vector<uint8_t> cut(fixture.bytes.begin(), fixture.bytes.begin() + long(cutAt));
      EXPECT_EQ(Detect(cut).mode, -1) << "seed " << seed << " mode " << mode;
    }
  }
  EXPECT_LT(undecided, 20) << "of 450 whole streams";
}

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// One mutation of the kinds a fuzzer makes: a bit flipped, a byte replaced,
// bytes inserted or removed, the end cut off. The header stays untouched.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, uint32_t& state) {
  const size_t body = bytes.size() - RUV_STREAM_HEADER_BYTES;
  const size_t at = RUV_STREAM_HEADER_BYTES + NextRandom(state) % body;
  switch (NextRandom(state) % 5) {
    case 0: bytes[at] ^= uint8_t(1u << (NextRandom(state) % 8)); break;
    case 1: bytes[at] = uint8_t(NextRandom(state)); break;
    case 2: bytes.insert(bytes.begin() + long(at), 1 + NextRandom(state) % 8, uint8_t(NextRandom(state))); break;
    case 3: bytes.erase(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + NextRandom(state) % 8)));
      break;
    default: bytes.resize(at); break;
  }
  return bytes;
}

// Damaged untagged streams: whatever mode detection settles on by parsing
// must be the stream's own; when it cannot be sure, it asks for the mode.
TEST(Detection, MutatedStreamsNeverGetAWrongMode) {
  uint32_t state = 12;
  int wrong = 0, right = 0, undecided = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t mode = uint32_t(i % 3);
    const FixtureStream fixture = TypicalStream(mode, false, uint32_t(i), 1 + uint32_t(i) % 6);
    const RuvFileDetection d = Detect(Mutate(fixture.bytes, state));
    if (d.mode < 0) {
      ++undecided;
    } else if (d.mode == int32_t(mode) || d.source == RUVFILE_MODE_NO_FRAMES) {
      ++right;
    } else {
      ++wrong;
      ADD_FAILURE() << "stream " << i << " of mode " << mode << " taken as mode " << d.mode;
    }
  }
  EXPECT_EQ(wrong, 0) << right << " right, " << undecided << " undecided";
}

// A stream damaged in the mode its tag gives, which another mode reads
// whole, is most likely mistagged: walked in every mode, ruvfile says which.
TEST(Detection, NamesTheModeThatReadsAMistaggedStream) {
  std::vector<uint8_t> bytes = TypicalStream(1, true, 3).bytes;
  bytes[8] = 0;  // the tag says mode 0
  const RuvFileDetection d = Detect(bytes);
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.source, RUVFILE_MODE_TAG);
  EXPECT_EQ(d.otherMode, 1);
  EXPECT_EQ(Detect(bytes, 2).otherMode, 1);

  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  for (uint32_t flags : {0u, RUVFILE_OPEN_TRY_EVERY_MODE}) {
    options.flags = flags;
    ChunkReader reader{&bytes, 50};
    const RuvFileCallbacks callbacks = reader.Callbacks(false);
    RuvFile* file = nullptr;
    ASSERT_EQ(RuvFileOpenCallbacks(&callbacks, &options, &file, nullptr), RUVFILE_OK);
    RuvFileInfo info{};
    RuvFileInfoGet(file, &info);
    EXPECT_EQ(info.detection.tried, flags != 0 ? 1u : 0u);
    EXPECT_EQ(info.detection.otherMode, flags != 0 ? 1 : -1);
    EXPECT_EQ(info.taggedMode, 0);
    // Read once, the input was kept for decoding in the tag's mode.
    int32_t last = 0;
    DecodeByBlocks(file, &last);
    EXPECT_LT(last, 0);
    RuvFileClose(file);
  }
}

// What a mode's walk reports for each kind of damage: where, what and how many bytes.
TEST(Trials, ReportEachKindOfDamageAtItsOffset) {
  const FixtureStream fixture = TypicalStream(1, true, 3);
  const size_t last = fixture.blockOffsets.size() - 2;  // the counted block of 5 frames before the end block
  const size_t endAt = fixture.blockOffsets.back();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t problem;
    uint64_t offset;
    uint32_t code;
    uint64_t bytesConcerned;
  };
  std::vector<uint8_t> cut(fixture.bytes.begin(), fixture.bytes.begin() + long(fixture.blockOffsets[last] + 46));
  std::vector<uint8_t> invalid = fixture.bytes;
  invalid[fixture.blockOffsets[2]] = 0xFD;
  std::vector<uint8_t> trailing = fixture.bytes;
  trailing.insert(trailing.end(), {1, 2, 3});
  std::vector<uint8_t> noEnd(fixture.bytes.begin(), fixture.bytes.begin() + long(endAt));
  std::vector<uint8_t> cutCode = noEnd;
  cutCode.push_back(0xFA);
  const std::vector<Case> cases = {
      {"cut", cut, RUVFILE_PROBLEM_TRUNCATED_BLOCK, fixture.blockOffsets[last], 5, 46},
      {"invalid", invalid, RUVFILE_PROBLEM_INVALID_BLOCK, fixture.blockOffsets[2], 0xFD,
       invalid.size() - fixture.blockOffsets[2]},
      {"trailing", trailing, RUVFILE_PROBLEM_TRAILING_DATA, endAt + 1, 0, 3},
      {"no end", noEnd, RUVFILE_PROBLEM_NO_END, endAt, 0, 0},
      {"cut after a code word", cutCode, RUVFILE_PROBLEM_TRUNCATED_BLOCK, endAt, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RuvFileModeTrial& t = Detect(c.bytes).trials[1];
    EXPECT_EQ(t.problem, c.problem);
    EXPECT_EQ(t.problemOffset, c.offset);
    EXPECT_EQ(t.problemCode, c.code);
    EXPECT_EQ(t.problemBytes, c.bytesConcerned);
    EXPECT_EQ(t.clean, c.problem == RUVFILE_PROBLEM_NO_END ? 1u : 0u);
    EXPECT_EQ(t.irregularBlocks, 0u);
    RuvFile* file = nullptr;
    ASSERT_EQ(RuvFileOpenMemory(c.bytes.data(), c.bytes.size(), nullptr, &file, nullptr), RUVFILE_OK);
    RuvFileInfo info{};
    RuvFileInfoGet(file, &info);
    EXPECT_EQ(info.problem, c.problem);
    EXPECT_EQ(info.problemOffset, c.offset);
    EXPECT_EQ(info.problemCode, c.code);
    EXPECT_EQ(info.problemBytes, c.bytesConcerned);
    RuvFileClose(file);
  }
}

// The table and the counts by kind, in every mode, for a stream of every
// kind of block, a counted block longer than a decoder call among them.
TEST(Counts, CountTheBlocksThatParsedCompletely) {
  for (uint32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const FixtureStream fixture =
        BuildStream(mode,
                    {{Piece::kEightFrames}, {Piece::kSilent}, {Piece::kCounted, 0}, {Piece::kCounted, 3},
                     {Piece::kFrameless}, {Piece::kCounted, 40}, {Piece::kEightFrames}, {Piece::kEndOfStream}},
                    true, 7);
    RuvFile* file = nullptr;
    ASSERT_EQ(RuvFileOpenMemory(fixture.bytes.data(), fixture.bytes.size(), nullptr, &file, nullptr), RUVFILE_OK);
    RuvFileInfo info{};
    RuvFileInfoGet(file, &info);
    EXPECT_EQ(info.counts.eightFrames, 2u);
    EXPECT_EQ(info.counts.silent, 1u);
    EXPECT_EQ(info.counts.counted, 3u);
    EXPECT_EQ(info.counts.frameless, 1u);
    EXPECT_EQ(info.counts.endOfStream, 1u);
    EXPECT_EQ(info.counts.frames, fixture.frames);
    EXPECT_EQ(info.counts.longBlocks, 1u);
    EXPECT_EQ(info.problem, RUVFILE_PROBLEM_NONE);
    EXPECT_EQ(info.soundBytes, fixture.bytes.size());
    // The table has every block where the writer put it; the frames' bits
    // are the blocks' bytes less headers and padding.
    ASSERT_EQ(info.blocks, fixture.blockOffsets.size());
    uint64_t frameBits = 0;
    for (uint64_t i = 0; i < info.blocks; ++i) {
      RuvFileBlock block{};
      RuvFileBlockGet(file, i, &block);
      EXPECT_EQ(block.byteOffset, fixture.blockOffsets[i]) << "block " << i;
      EXPECT_EQ(block.bytes, fixture.blockBytes[i]) << "block " << i;
      RuvFileBlockExtent e{};
      ASSERT_EQ(RuvFileBlockLength(fixture.bytes.data() + block.byteOffset, fixture.bytes.size() - block.byteOffset,
                                   int32_t(mode), &e),
                RUVFILE_OK);
      EXPECT_EQ(e.bytes, block.bytes);
      if (mode != 2) frameBits += uint64_t{block.frames} * (mode == 0 ? 194 : 138);
    }
    if (mode == 2) {
      EXPECT_GE(info.counts.frameBits, 86u * fixture.frames);
      EXPECT_LE(info.counts.frameBits, 198u * fixture.frames);
      EXPECT_EQ((info.counts.frameBits - 86u * fixture.frames) % 28, 0u);
    } else {
      EXPECT_EQ(info.counts.frameBits, frameBits);
    }
    RuvFileClose(file);
  }
}

// A scan of callback input without a table, walked in every mode, finds what
// a memory file's table sums to: the whole, cut, damaged, trailing and
// untagged streams alike, at every rate and silent-block choice.
TEST(Scan, FindsWhatTheTableOfTheWholeSumsTo) {
  const FixtureStream fixture = TypicalStream(2, true, 21, 5);
  std::vector<std::vector<uint8_t>> streams = {fixture.bytes};
  streams.emplace_back(fixture.bytes.begin(), fixture.bytes.end() - 40);  // cut inside a block
  streams.emplace_back(fixture.bytes.begin(), fixture.bytes.begin() + long(fixture.blockOffsets[2] + 30));  // cut in the silent block
  streams.push_back(fixture.bytes);
  streams.back()[fixture.blockOffsets[4]] = 0xFE;  // an invalid code word
  streams.push_back(fixture.bytes);
  streams.back().insert(streams.back().end(), {1, 2, 3});  // trailing bytes
  streams.push_back(TypicalStream(0, false, 22, 6).bytes);  // untagged
  for (size_t s = 0; s < streams.size(); ++s) {
    for (const auto& [rate, decodeSilent] : {std::pair{8000u, false}, std::pair{22050u, true}, std::pair{11025u, false}}) {
      SCOPED_TRACE("stream " + std::to_string(s) + " at " + std::to_string(rate));
      RuvFileOptions options;
      RuvFileOptionsInit(&options);
      options.sampleRate = rate;
      options.flags = decodeSilent ? RUVFILE_DECODE_SILENT : 0u;
      RuvFile* whole = nullptr;
      ASSERT_EQ(RuvFileOpenMemory(streams[s].data(), streams[s].size(), &options, &whole, nullptr), RUVFILE_OK);
      options.flags |= RUVFILE_OPEN_SCAN_ONLY | RUVFILE_OPEN_NO_TABLE | RUVFILE_OPEN_TRY_EVERY_MODE;
      options.readChunk = 33;
      ChunkReader reader{&streams[s], 17};
      const RuvFileCallbacks callbacks = reader.Callbacks(false);
      RuvFile* scan = nullptr;
      ASSERT_EQ(RuvFileOpenCallbacks(&callbacks, &options, &scan, nullptr), RUVFILE_OK);
      ASSERT_EQ(RuvFileScan(scan), RUVFILE_OK);
      RuvFileInfo a{}, b{};
      RuvFileInfoGet(whole, &a);
      RuvFileInfoGet(scan, &b);
      EXPECT_EQ(b.tableComplete, 1u);
      EXPECT_EQ(b.blocks, a.blocks);
      EXPECT_EQ(b.frames, a.frames);
      EXPECT_EQ(b.samples, a.samples);
      EXPECT_EQ(b.soundBytes, a.soundBytes);
      EXPECT_EQ(b.endOfStream, a.endOfStream);
      EXPECT_EQ(b.problem, a.problem);
      EXPECT_EQ(b.problemOffset, a.problemOffset);
      EXPECT_EQ(b.problemBytes, a.problemBytes);
      EXPECT_EQ(b.problemCode, a.problemCode);
      EXPECT_EQ(std::memcmp(&b.counts, &a.counts, sizeof a.counts), 0);
      EXPECT_EQ(b.codingMode, a.codingMode);
      EXPECT_EQ(b.detection.tried, 1u);
      // A scan decodes nothing.
      std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
      size_t written = 0;
      EXPECT_EQ(RuvFileDecodeNext(scan, area.data(), area.size(), &written, nullptr), RUVFILE_ERR_WRONG_SOURCE);
      RuvFileClose(scan);
      RuvFileClose(whole);
    }
  }
}

// Endless input (a header, then zeros: blocks of eight frames in every mode,
// of 195, 139 and 87 bytes) is scanned in every mode in constant memory,
// tagged or not.
struct Zeros {
  std::vector<uint8_t> header;
  uint64_t left = 0;  // bytes of zeros still to come after the header
  size_t sent = 0;
  static int64_t Read(void* user, void* buffer, size_t want) {
    auto* z = static_cast<Zeros*>(user);
    size_t n = 0;
    if (z->sent < z->header.size()) {
      n = std::min(want, z->header.size() - z->sent);
      std::memcpy(buffer, z->header.data() + z->sent, n);
      z->sent += n;
      return int64_t(n);
    }
    n = size_t(std::min<uint64_t>(want, z->left));
    std::memset(buffer, 0, n);
    z->left -= n;
    return int64_t(n);
  }
};

struct PeakAllocator {
  size_t live = 0, peak = 0;
  static void* Alloc(void* user, size_t bytes, size_t alignment) {
    auto* a = static_cast<PeakAllocator*>(user);
    void* block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment + 16);
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);  // the size, kept in front (alignment <= 16)
    a->live += bytes;
    a->peak = std::max(a->peak, a->live);
    return static_cast<uint8_t*>(block) + 16;
  }
  static void Release(void* user, void* block) {
    uint8_t* start = static_cast<uint8_t*>(block) - 16;
    size_t bytes = 0;
    std::memcpy(&bytes, start, sizeof bytes);
    static_cast<PeakAllocator*>(user)->live -= bytes;
    std::free(start);
  }
};

TEST(Scan, EndlessInputTakesConstantMemory) {
  constexpr uint64_t kZeros = 32u * 195 * 139 * 29;  // 24 MiB of whole blocks in every mode
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(tagged ? "tagged" : "untagged");
    PeakAllocator counter;
    const RuvFileAllocator allocator{PeakAllocator::Alloc, PeakAllocator::Release, &counter};
    RuvFileOptions options;
    RuvFileOptionsInit(&options);
    options.allocator = &allocator;
    options.flags = RUVFILE_OPEN_SCAN_ONLY | RUVFILE_OPEN_NO_TABLE | RUVFILE_OPEN_TRY_EVERY_MODE;
    const auto header = ruv::stream::MakeStreamHeader(tagged ? std::array<uint16_t, 7>{0x5256, 1, 1} : std::array<uint16_t, 7>{});
    Zeros zeros{{header.begin(), header.end()}, kZeros};
    const RuvFileCallbacks callbacks{Zeros::Read, nullptr, &zeros};
    RuvFile* file = nullptr;
    RuvFileError error{};
    const int32_t status = RuvFileOpenCallbacks(&callbacks, &options, &file, &error);
    EXPECT_EQ(zeros.left, 0u);  // read to its end
    EXPECT_LT(counter.peak, size_t{4} << 20);
    if (!tagged) {
      // Every mode reads zeros as whole blocks of eight frames: no mode wins.
      EXPECT_EQ(status, RUVFILE_ERR_MODE_AMBIGUOUS) << error.message;
      continue;
    }
    ASSERT_EQ(status, RUVFILE_OK) << error.message;
    ASSERT_EQ(RuvFileScan(file), RUVFILE_OK);
    RuvFileInfo info{};
    RuvFileInfoGet(file, &info);
    EXPECT_EQ(info.counts.eightFrames, kZeros / 139);
    EXPECT_EQ(info.problem, RUVFILE_PROBLEM_NO_END);
    EXPECT_EQ(info.detection.trials[0].blocks, kZeros / 195);
    EXPECT_EQ(info.detection.trials[2].blocks, kZeros / 87);
    RuvFileClose(file);
    EXPECT_EQ(counter.live, 0u);
  }
}

}  // namespace
}  // namespace ruvfile_test
