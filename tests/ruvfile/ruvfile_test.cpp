// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruvfile through its C ABI: every source gives the reference decode, the
// table predicts every length, probes and errors name what they found, seeks
// give a full decode's samples where they say so, memory stays where the
// host put it.
#include <map>
#include <tuple>

#include "ruv_postfilter.h"
#include "stream_helpers.h"

namespace ruvfile_test {
namespace {

enum class Source { kMemory, kChunks, kOneByte, kSeekable, kNoTable };

struct Opened {
  RuvFile* file = nullptr;
  ChunkReader reader;
  int32_t status = 0;
  RuvFileError error{};
  ~Opened() { RuvFileClose(file); }
};

void Open(Opened& o, const std::vector<uint8_t>& bytes, Source source, RuvFileOptions options) {
  if (source == Source::kMemory) {
    o.status = RuvFileOpenMemory(bytes.data(), bytes.size(), &options, &o.file, &o.error);
    return;
  }
  o.reader.bytes = &bytes;
  o.reader.step = source == Source::kOneByte ? 1 : 4096;
  if (source == Source::kOneByte) options.readChunk = 7;
  if (source == Source::kNoTable) options.flags |= RUVFILE_OPEN_NO_TABLE;
  const RuvFileCallbacks callbacks = o.reader.Callbacks(source == Source::kSeekable);
  o.status = RuvFileOpenCallbacks(&callbacks, &options, &o.file, &o.error);
}

RuvFileOptions Options(uint32_t rate, uint32_t bits, bool decodeSilent) {
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.sampleRate = rate;
  options.sampleBits = bits;
  if (decodeSilent) options.flags |= RUVFILE_DECODE_SILENT;
  return options;
}

using Case = std::tuple<Source, uint32_t, uint32_t, bool>;

class EverySource : public testing::TestWithParam<Case> {};

TEST_P(EverySource, GivesTheReferenceDecodeAndTheLengthItPredicts) {
  const auto [source, rate, bits, decodeSilent] = GetParam();
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams in " << RUV_VECTOR_DIR;
  for (const VectorStream& v : streams) {
    SCOPED_TRACE(v.name);
    Opened o;
    Open(o, v.bytes, source, Options(rate, bits, decodeSilent));
    ASSERT_EQ(o.status, RUVFILE_OK) << o.error.message;
    int32_t last = 0;
    const std::vector<uint8_t> pcm = DecodeByBlocks(o.file, &last);
    EXPECT_EQ(last, RUVFILE_END);
    EXPECT_EQ(pcm, ReferenceDecode(v, rate, bits, !decodeSilent));
    RuvFileInfo info{};
    ASSERT_EQ(RuvFileInfoGet(o.file, &info), RUVFILE_OK);
    EXPECT_EQ(info.tableComplete, 1u);
    EXPECT_EQ(info.blocks, v.blockLengths.size());
    EXPECT_EQ(info.samples * bits / 8, pcm.size());
    EXPECT_EQ(info.problem, RUVFILE_PROBLEM_NONE);
    EXPECT_EQ(info.detection.source, RUVFILE_MODE_TAG);
    if (source == Source::kMemory) {
      for (size_t i = 0, offset = RUV_STREAM_HEADER_BYTES; i < v.blockLengths.size(); offset += v.blockLengths[i++]) {
        RuvFileBlock block{};
        ASSERT_EQ(RuvFileBlockGet(o.file, i, &block), RUVFILE_OK);
        EXPECT_EQ(block.byteOffset, offset);
        EXPECT_EQ(block.bytes, v.blockLengths[i]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, EverySource,
    testing::Combine(testing::Values(Source::kMemory, Source::kChunks, Source::kOneByte, Source::kSeekable,
                                     Source::kNoTable),
                     testing::Values(8000u, 11025u, 22050u), testing::Values(16u, 8u), testing::Bool()));

// The encoder's streams in the repository: every source and DecodeAll agree,
// and the table's lengths hold at every rate.
TEST(SampleStreams, DecodeAlikeFromEverySourceAtEveryRate) {
  const std::vector<std::string> names = {"front_center.m0.ruv", "front_center.m1.ruv", "front_center.m2.ruv",
                                          "lv0880.m2.ruv", "generated.ruv"};
  for (const std::string& name : names) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(RUV_SAMPLE_DIR) + "/" + name);
    if (bytes.empty()) GTEST_SKIP() << "no " << name;
    for (uint32_t rate : {8000u, 11025u, 22050u}) {
      SCOPED_TRACE(name + " at " + std::to_string(rate));
      Opened whole;
      Open(whole, bytes, Source::kMemory, Options(rate, 16, false));
      ASSERT_EQ(whole.status, RUVFILE_OK) << whole.error.message;
      RuvFileInfo info{};
      RuvFileInfoGet(whole.file, &info);
      std::vector<uint8_t> all(info.samples * 2 + 1);
      size_t written = 0;
      ASSERT_EQ(RuvFileDecodeAll(whole.file, all.data(), all.size(), &written), RUVFILE_OK);
      all.resize(written);
      EXPECT_EQ(written, info.samples * 2);
      Opened bytewise;
      Open(bytewise, bytes, Source::kOneByte, Options(rate, 16, false));
      ASSERT_EQ(bytewise.status, RUVFILE_OK);
      EXPECT_EQ(DecodeByBlocks(bytewise.file), all);
    }
  }
}

// An area too small for the whole decode: DecodeAll says how much it wrote,
// and decoding on from there into the rest gives the full decode, nothing lost.
TEST(DecodeAll, ATooSmallAreaSaysHowFarItGot) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[0];
  const std::vector<uint8_t> full = ReferenceDecode(v, 8000, 16, true);
  for (Source source : {Source::kMemory, Source::kOneByte}) {
    for (size_t capacity : {size_t{1}, size_t{5000}, full.size() - 1}) {
      SCOPED_TRACE(std::to_string(capacity) + " bytes");
      Opened o;
      Open(o, v.bytes, source, Options(8000, 16, false));
      ASSERT_EQ(o.status, RUVFILE_OK);
      std::vector<uint8_t> pcm(full.size());
      size_t first = SIZE_MAX;
      ASSERT_EQ(RuvFileDecodeAll(o.file, pcm.data(), capacity, &first), RUVFILE_ERR_BUFFER_TOO_SMALL);
      ASSERT_LE(first, capacity);
      size_t rest = 0;
      ASSERT_EQ(RuvFileDecodeAll(o.file, pcm.data() + first, pcm.size() - first, &rest), RUVFILE_OK);
      EXPECT_EQ(first + rest, full.size());
      EXPECT_EQ(pcm, full);
    }
  }
}

// Without a table, a scan reads ahead of playback for the totals; decoding
// then goes on from where it stood and gives the rest of the full decode, or,
// where the bytes are gone and no seek callback can bring them back, says so.
TEST(Scan, WithoutATableDecodingGoesOnWhereItStood) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  for (const VectorStream& v : {streams[0], streams[5]}) {
    const std::vector<uint8_t> full = ReferenceDecode(v, 8000, 16, true);
    for (Source source : {Source::kMemory, Source::kChunks, Source::kSeekable}) {
      for (uint32_t before : {0u, 2u}) {
        SCOPED_TRACE(v.name + ", " + std::to_string(before) + " blocks decoded before the scan");
        RuvFileOptions options = Options(8000, 16, false);
        options.flags |= RUVFILE_OPEN_NO_TABLE;
        Opened o;
        Open(o, v.bytes, source, options);
        ASSERT_EQ(o.status, RUVFILE_OK);
        std::vector<uint8_t> pcm(RUVFILE_MAX_BLOCK_BYTES);
        size_t head = 0;
        for (uint32_t i = 0; i < before; ++i) {
          size_t written = 0;
          ASSERT_EQ(RuvFileDecodeNext(o.file, pcm.data() + head, pcm.size() - head, &written, nullptr), RUVFILE_OK);
          head += written;
        }
        pcm.resize(head);
        ASSERT_EQ(RuvFileScan(o.file), RUVFILE_OK);
        RuvFileInfo info{};
        RuvFileInfoGet(o.file, &info);
        EXPECT_EQ(info.tableComplete, 1u);
        EXPECT_EQ(info.samples * 2, full.size());
        int32_t last = 0;
        const std::vector<uint8_t> rest = DecodeByBlocks(o.file, &last);
        if (source == Source::kChunks) {
          EXPECT_EQ(last, RUVFILE_ERR_CANNOT_SEEK);
          EXPECT_TRUE(rest.empty());
          continue;
        }
        EXPECT_EQ(last, RUVFILE_END);
        pcm.insert(pcm.end(), rest.begin(), rest.end());
        EXPECT_EQ(pcm, full);
      }
    }
  }
}

// RUVFILE_DECODE_ENHANCE is the plain 8000 Hz decode through the listener's
// postfilter at the file's rate and width, with silent blocks left silent;
// decoding block by block and all at once agree.
TEST(Enhance, IsThePostfilterOnThePlainDecode) {
  for (const std::string name : {"lv0880.m1.ruv", "generated.ruv"}) {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(RUV_SAMPLE_DIR) + "/" + name);
    if (bytes.empty()) GTEST_SKIP() << "no " << name;
    for (const auto& [rate, bits] : {std::pair{8000u, 16u}, std::pair{22050u, 16u}, std::pair{11025u, 8u}}) {
      SCOPED_TRACE(name + " at " + std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits");
      // The reference: plain blocks at 8000 Hz, each frame through a postfilter of our own.
      Opened plain;
      Open(plain, bytes, Source::kMemory, Options(8000, 16, false));
      ASSERT_EQ(plain.status, RUVFILE_OK) << plain.error.message;
      const RuvPostfilterConfig config{rate == 8000 ? RUV_RATE_8000 : rate == 22050 ? RUV_RATE_22050 : RUV_RATE_11025,
                                       bits == 8 ? 1u : 0u};
      std::vector<uint64_t> workspace((RuvPostfilterWorkSpaceNeeded(&config) + 7) / 8);
      RuvPostfilterHandle postfilter = RuvPostfilterCreate(workspace.data(), &config);
      std::vector<uint8_t> want;
      std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
      bool sawSilence = false;
      for (;;) {
        size_t written = 0;
        RuvFileBlock block{};
        if (RuvFileDecodeNext(plain.file, area.data(), area.size(), &written, &block) != RUVFILE_OK) break;
        if (block.flags & RUVFILE_BLOCK_SILENCE) {
          sawSilence = true;
          want.insert(want.end(), written / 2 * rate / 8000 * (bits / 8), bits == 8 ? 0x80 : 0);
          continue;
        }
        for (size_t at = 0; at + 480 <= written; at += 480) {
          int16_t frame[240];
          for (size_t n = 0; n < 240; ++n) frame[n] = int16_t(uint16_t(area[at + 2 * n] | (area[at + 2 * n + 1] << 8)));
          uint8_t out[RUV_MAX_FRAME_BYTES_22050];
          const uint32_t made = RuvPostfilterFrameOutput(postfilter, frame, out);
          want.insert(want.end(), out, out + made);
        }
      }
      if (name == "generated.ruv") {
        EXPECT_TRUE(sawSilence);
      }
      RuvFileOptions options = Options(rate, bits, false);
      options.flags |= RUVFILE_DECODE_ENHANCE;
      Opened enhanced;
      Open(enhanced, bytes, Source::kMemory, options);
      ASSERT_EQ(enhanced.status, RUVFILE_OK) << enhanced.error.message;
      EXPECT_EQ(DecodeByBlocks(enhanced.file), want);
      Opened whole;
      Open(whole, bytes, Source::kChunks, options);
      std::vector<uint8_t> all(want.size() + 1);
      size_t written = 0;
      ASSERT_EQ(RuvFileDecodeAll(whole.file, all.data(), all.size(), &written), RUVFILE_OK);
      all.resize(written);
      EXPECT_EQ(all, want);
    }
  }
}

// A counted block of more frames than one decoder call takes decodes as the
// decoder decodes it whole.
TEST(LongBlocks, DecodeAsTheDecoderDecodesThemWhole) {
  std::vector<uint8_t> stream = {0xF8, 0x1F, 0x40, 0x00, 0x01, 0x52, 0x56, 0x00, 0x01, 0x00, 0x01,
                                 0, 0, 0, 0, 0, 0, 0, 0};
  // Mode 1: 20 frames of 138 bits, 16 + 2760 bits = 347 bytes; then the end.
  stream.push_back(RUV_BLOCK_COUNTED_LEAD_BYTE);
  stream.push_back(20);
  uint32_t x = 12345;
  for (int i = 0; i < 345; ++i) stream.push_back(uint8_t((x = x * 1103515245u + 12345u) >> 24));
  stream.push_back(RUV_BLOCK_END_BYTE);
  VectorStream v{"counted-20", 1, {347, 1}, stream};
  Opened o;
  Open(o, stream, Source::kMemory, Options(8000, 16, false));
  ASSERT_EQ(o.status, RUVFILE_OK) << o.error.message;
  const std::vector<uint8_t> pcm = DecodeByBlocks(o.file);
  EXPECT_EQ(pcm.size(), 20u * 480u);
  // Past 252 bytes the decoder reads zeros: only the frames within them match.
  const std::vector<uint8_t> reference = ReferenceDecode(v, 8000, 16, true);
  const size_t framesInLimit = (252 * 8 - 16) / 138;
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + framesInLimit * 480, reference.begin()));
}

TEST(Probe, TellsStreamsBlocksAndOtherData) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[0];
  RuvFileProbeResult r{};
  ASSERT_EQ(RuvFileProbe(v.bytes.data(), v.bytes.size(), &r), RUVFILE_OK);
  EXPECT_EQ(r.kind, RUVFILE_PROBE_STREAM);
  EXPECT_EQ(r.headerStatus, RUVFILE_OK);
  EXPECT_EQ(r.taggedMode, int32_t(v.mode));
  EXPECT_EQ(r.blocks, v.blockLengths.size());
  // The first block alone is a bare block of exactly its length in its mode.
  const uint8_t* first = v.bytes.data() + RUV_STREAM_HEADER_BYTES;
  ASSERT_EQ(RuvFileProbe(first, v.blockLengths[0], &r), RUVFILE_OK);
  EXPECT_EQ(r.kind, RUVFILE_PROBE_BLOCK);
  EXPECT_EQ(r.frames, 8u);
  EXPECT_TRUE(r.blockModes & (1u << v.mode));
  const uint8_t other[] = {0xFD, 1, 2};
  ASSERT_EQ(RuvFileProbe(other, sizeof other, &r), RUVFILE_OK);
  EXPECT_EQ(r.kind, RUVFILE_PROBE_OTHER);
  ASSERT_EQ(RuvFileProbe(v.bytes.data(), 7, &r), RUVFILE_OK);
  EXPECT_EQ(r.kind, RUVFILE_PROBE_STREAM);
  EXPECT_EQ(r.headerStatus, RUVFILE_ERR_SHORT_HEADER);
  EXPECT_EQ(RuvFileProbe(nullptr, 0, &r), RUVFILE_OK);
  EXPECT_EQ(r.kind, RUVFILE_PROBE_OTHER);
}

// Wrong data in either direction gets a named error with an offset.
TEST(Errors, NameTheProblemAndWhereItIs) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[0];
  struct Bad {
    std::vector<uint8_t> bytes;
    int32_t status;
    uint64_t offset;
  };
  std::vector<uint8_t> badRate = v.bytes;
  badRate[2] = 0x41;
  std::vector<uint8_t> badVersion = v.bytes;
  badVersion[4] = 2;
  const std::vector<Bad> cases = {
      {std::vector<uint8_t>(v.bytes.begin() + 19, v.bytes.begin() + 19 + long(v.blockLengths[0])),
       RUVFILE_ERR_BLOCK_NOT_STREAM, 0},
      {{0xFD, 0, 0}, RUVFILE_ERR_NOT_A_STREAM, 0},
      {{}, RUVFILE_ERR_NOT_A_STREAM, 0},
      {std::vector<uint8_t>(v.bytes.begin(), v.bytes.begin() + 10), RUVFILE_ERR_SHORT_HEADER, 10},
      {badRate, RUVFILE_ERR_BAD_RATE, 1},
      {badVersion, RUVFILE_ERR_BAD_VERSION, 3},
  };
  for (const Bad& bad : cases) {
    RuvFile* file = nullptr;
    RuvFileError error{};
    EXPECT_EQ(RuvFileOpenMemory(bad.bytes.data(), bad.bytes.size(), nullptr, &file, &error), bad.status);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error.status, bad.status);
    EXPECT_STREQ(error.name, RuvFileStatusName(bad.status));
    EXPECT_EQ(error.byteOffset, bad.offset) << error.message;
    EXPECT_GT(std::strlen(error.message), 10u);
  }

  // A stream handed to a block decoder.
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = int32_t(v.mode);
  RuvFile* blocks = nullptr;
  ASSERT_EQ(RuvFileOpenBlocks(&options, &blocks, nullptr), RUVFILE_OK);
  std::vector<uint8_t> pcm(RUVFILE_MAX_BLOCK_BYTES);
  size_t written = 0;
  EXPECT_EQ(RuvFileDecodeBlock(blocks, v.bytes.data(), v.bytes.size(), pcm.data(), pcm.size(), &written),
            RUVFILE_ERR_STREAM_NOT_BLOCK);
  EXPECT_STREQ(RuvFileLastError(blocks)->name, "RUVFILE_ERR_STREAM_NOT_BLOCK");
  EXPECT_EQ(RuvFileDecodeBlock(blocks, v.bytes.data() + 19, v.blockLengths[0], pcm.data(), pcm.size(), &written),
            RUVFILE_OK);
  EXPECT_EQ(written, 8u * 480u);
  EXPECT_EQ(RuvFileDecodeNext(blocks, pcm.data(), pcm.size(), &written, nullptr), RUVFILE_ERR_WRONG_SOURCE);
  RuvFileClose(blocks);
}

// A cut stream: its complete frames decode, then the cut is reported once
// with its offset, then the end.
TEST(Errors, ACutStreamDecodesWhatArrivedThenSaysWhere) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[0];
  const size_t cut = 19 + v.blockLengths[0] + 100;
  const std::vector<uint8_t> bytes(v.bytes.begin(), v.bytes.begin() + long(cut));
  for (Source source : {Source::kMemory, Source::kOneByte}) {
    Opened o;
    Open(o, bytes, source, Options(8000, 16, true));  // the second block is silent: decode its frames
    ASSERT_EQ(o.status, RUVFILE_OK);
    int32_t last = 0;
    const std::vector<uint8_t> pcm = DecodeByBlocks(o.file, &last);
    EXPECT_EQ(last, RUVFILE_ERR_TRUNCATED_BLOCK);
    EXPECT_EQ(RuvFileLastError(o.file)->byteOffset, 19 + v.blockLengths[0]);
    const uint32_t frames = uint32_t((100 * 8 - 6) / (v.mode == 0 ? 194 : v.mode == 1 ? 138 : 198));
    EXPECT_GE(pcm.size(), (8u + frames) * 480u);
    size_t written = 0;
    EXPECT_EQ(RuvFileDecodeNext(o.file, nullptr, 0, &written, nullptr), RUVFILE_END);
  }
}

std::vector<uint8_t> Untagged(std::vector<uint8_t> bytes) {
  std::fill(bytes.begin() + 5, bytes.begin() + 19, 0);
  return bytes;
}

TEST(ModeDetection, ParsesUntaggedStreamsAndSaysWhenItCannotTell) {
  // The encoder's streams, untagged, are found by parsing, and read alike through callbacks.
  for (const std::string name : {"lv0880.m0.ruv", "lv0880.m1.ruv", "lv0930.m2.ruv", "generated.ruv"}) {
    const std::vector<uint8_t> tagged = ReadBytes(std::string(RUV_SAMPLE_DIR) + "/" + name);
    if (tagged.empty()) GTEST_SKIP() << "no " << name;
    const int32_t mode = tagged[8];
    const std::vector<uint8_t> bytes = Untagged(tagged);
    RuvFileDetection d{};
    ASSERT_EQ(RuvFileDetectMode(bytes.data(), bytes.size(), -1, &d), RUVFILE_OK);
    EXPECT_EQ(d.mode, mode) << name;
    EXPECT_EQ(d.source, RUVFILE_MODE_PARSE);
    // The probe counts the same blocks whether the tag or parsing settles the mode.
    RuvFileProbeResult probedTagged{}, probedUntagged{};
    ASSERT_EQ(RuvFileProbe(tagged.data(), tagged.size(), &probedTagged), RUVFILE_OK);
    ASSERT_EQ(RuvFileProbe(bytes.data(), bytes.size(), &probedUntagged), RUVFILE_OK);
    EXPECT_GT(probedTagged.blocks, 0u) << name;
    EXPECT_EQ(probedUntagged.blocks, probedTagged.blocks) << name;
    ASSERT_EQ(RuvFileDetectMode(bytes.data(), bytes.size(), 2, &d), RUVFILE_OK);
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.source, RUVFILE_MODE_GIVEN);
    // A tag counts with its magic, a mode and revision 1 only: another revision is no tag.
    std::vector<uint8_t> revised = tagged;
    revised[10] = 2;
    ASSERT_EQ(RuvFileDetectMode(revised.data(), revised.size(), -1, &d), RUVFILE_OK);
    EXPECT_EQ(d.source, RUVFILE_MODE_PARSE) << name;
    Opened whole, chunks;
    Open(whole, tagged, Source::kMemory, Options(8000, 16, false));
    Open(chunks, bytes, Source::kChunks, Options(8000, 16, false));
    ASSERT_EQ(chunks.status, RUVFILE_OK) << chunks.error.message;
    EXPECT_EQ(DecodeByBlocks(chunks.file), DecodeByBlocks(whole.file)) << name;
  }
  // The vectors hold frameless blocks, which no encoder writes: a walk that
  // holds them is no proof of its mode, and the other modes only run into
  // the end of the data, so detection asks rather than name a mode.
  for (const VectorStream& v : VectorStreams()) {
    const std::vector<uint8_t> bytes = Untagged(v.bytes);
    RuvFileDetection d{};
    ASSERT_EQ(RuvFileDetectMode(bytes.data(), bytes.size(), -1, &d), RUVFILE_OK);
    EXPECT_EQ(d.mode, -1) << v.name;
    EXPECT_EQ(d.source, RUVFILE_MODE_AMBIGUOUS);
    EXPECT_EQ(d.candidates, 1u << v.mode);
    EXPECT_GT(d.trials[v.mode].irregularBlocks, 0u);
    RuvFile* file = nullptr;
    RuvFileError error{};
    EXPECT_EQ(RuvFileOpenMemory(bytes.data(), bytes.size(), nullptr, &file, &error), RUVFILE_ERR_MODE_AMBIGUOUS);
    EXPECT_NE(std::string(error.message).find("clear margin"), std::string::npos) << error.message;
  }
  // Zeros that modes 1 and 2 both read into whole blocks (139 * 87 bytes).
  std::vector<uint8_t> zeros = Untagged(std::vector<uint8_t>(19 + 139 * 87, 0));
  zeros[0] = 0xF8, zeros[1] = 0x1F, zeros[2] = 0x40, zeros[4] = 1;
  RuvFileDetection d{};
  ASSERT_EQ(RuvFileDetectMode(zeros.data(), zeros.size(), -1, &d), RUVFILE_OK);
  EXPECT_EQ(d.mode, -1);
  EXPECT_EQ(d.source, RUVFILE_MODE_AMBIGUOUS);
  EXPECT_EQ(d.candidates, 6u);
  RuvFile* file = nullptr;
  RuvFileError error{};
  EXPECT_EQ(RuvFileOpenMemory(zeros.data(), zeros.size(), nullptr, &file, &error), RUVFILE_ERR_MODE_AMBIGUOUS);
  EXPECT_NE(std::string(error.message).find("1,2"), std::string::npos) << error.message;
  RuvFileOptions guess;
  RuvFileOptionsInit(&guess);
  guess.flags = RUVFILE_OPEN_ACCEPT_GUESS;
  ASSERT_EQ(RuvFileOpenMemory(zeros.data(), zeros.size(), &guess, &file, &error), RUVFILE_OK);
  RuvFileInfo info{};
  RuvFileInfoGet(file, &info);
  EXPECT_EQ(info.detection.source, RUVFILE_MODE_GUESSED);
  EXPECT_EQ(info.codingMode, 2);  // more frames in the same bytes
  RuvFileClose(file);
  // An invalid code word in every mode: none.
  std::vector<uint8_t> none(zeros.begin(), zeros.begin() + 19);
  none.push_back(0xFD);
  EXPECT_EQ(RuvFileOpenMemory(none.data(), none.size(), nullptr, &file, &error), RUVFILE_ERR_MODE_UNKNOWN);
}

// After an exact seek, every sample is the one a full decode gives from that
// block on; a fast seek says that it is not exact.
TEST(Seek, ExactSeeksGiveTheFullDecodesSamples) {
  for (const VectorStream& v : VectorStreams()) {
    for (uint32_t rate : {8000u, 22050u}) {
      SCOPED_TRACE(v.name + " at " + std::to_string(rate));
      Opened o;
      Open(o, v.bytes, Source::kSeekable, Options(rate, 16, false));
      ASSERT_EQ(o.status, RUVFILE_OK);
      const std::vector<uint8_t> full = DecodeByBlocks(o.file);
      uint64_t count = 0;
      RuvFileBlockCount(o.file, &count);
      // Block starts, visited backwards and forwards, with a concealment in between.
      std::vector<uint64_t> order;
      for (uint64_t i = count; i-- > 0;) order.push_back(i);
      for (uint64_t i = 0; i < count; i += 2) order.push_back(i);
      size_t offsetBytes = 0;
      std::map<uint64_t, size_t> startByte;
      for (uint64_t i = 0; i < count; ++i) {
        RuvFileBlock b{};
        RuvFileBlockGet(o.file, i, &b);
        startByte.emplace(b.startMs, offsetBytes);
        offsetBytes += size_t{b.samples[rate == 8000 ? 0 : 2]} * 2;
      }
      for (uint64_t i : order) {
        RuvFileBlock b{};
        RuvFileBlockGet(o.file, i, &b);
        std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
        size_t written = 0;
        if (i % 3 == 0) RuvFileConceal(o.file, 60, area.data(), area.size(), &written);
        RuvFileSeekResult r{};
        ASSERT_EQ(RuvFileSeek(o.file, b.startMs + 10, RUVFILE_SEEK_EXACT, &r), RUVFILE_OK);
        EXPECT_EQ(r.exact, 1u);
        EXPECT_EQ(r.landedMs, b.startMs);
        const std::vector<uint8_t> tail = DecodeByBlocks(o.file);
        const size_t from = startByte[r.landedMs];
        ASSERT_EQ(tail.size(), full.size() - from);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), full.begin() + long(from))) << "block " << i;
      }
      RuvFileSeekResult r{};
      ASSERT_EQ(RuvFileSeek(o.file, 500, RUVFILE_SEEK_FAST, &r), RUVFILE_OK);
      EXPECT_EQ(r.exact, r.block == 0 ? 1u : 0u);
      EXPECT_EQ(r.decodedFrames, 0u);
    }
  }
}

// A stream of more than `bytes` bytes: the blocks of `v` over and over, then its end.
std::vector<uint8_t> LongStream(const VectorStream& v, size_t bytes) {
  std::vector<uint8_t> stream(v.bytes.begin(), v.bytes.begin() + RUV_STREAM_HEADER_BYTES);
  while (stream.size() < bytes) stream.insert(stream.end(), v.bytes.begin() + RUV_STREAM_HEADER_BYTES, v.bytes.end() - 1);
  stream.push_back(v.bytes.back());
  return stream;
}

// Input read once, its early bytes dropped: a seek back cannot be done, and
// says so, and leaves the file where it stood, decoding on as before.
TEST(Seek, BackThatCannotBeDoneLeavesTheFileWhereItStood) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const std::vector<uint8_t> bytes = LongStream(streams[0], 2u << 20);
  RuvFileOptions options = Options(8000, 16, false);
  options.flags |= RUVFILE_OPEN_NO_TABLE;
  constexpr uint64_t kFarMs = 2000u * 1000u;  // 1.6 MB in: past the 1 MiB kept before dropping
  for (uint32_t how : {RUVFILE_SEEK_EXACT, RUVFILE_SEEK_FAST}) {
    SCOPED_TRACE(how == RUVFILE_SEEK_EXACT ? "exact" : "fast");
    Opened reference, o;
    Open(reference, bytes, Source::kChunks, options);
    Open(o, bytes, Source::kChunks, options);
    ASSERT_EQ(reference.status, RUVFILE_OK);
    ASSERT_EQ(o.status, RUVFILE_OK);
    ASSERT_EQ(RuvFileSeek(reference.file, kFarMs, RUVFILE_SEEK_FAST, nullptr), RUVFILE_OK);
    ASSERT_EQ(RuvFileSeek(o.file, kFarMs, RUVFILE_SEEK_FAST, nullptr), RUVFILE_OK);
    uint64_t block = 0, timeMs = 0;
    RuvFileTell(o.file, &block, &timeMs);
    ASSERT_GT(timeMs, 0u);
    EXPECT_EQ(RuvFileSeek(o.file, 0, how, nullptr), RUVFILE_ERR_CANNOT_SEEK);
    uint64_t blockAfter = 0, timeAfter = 0;
    RuvFileTell(o.file, &blockAfter, &timeAfter);
    EXPECT_EQ(blockAfter, block);
    EXPECT_EQ(timeAfter, timeMs);
    EXPECT_EQ(DecodeByBlocks(o.file), DecodeByBlocks(reference.file));
  }
}

// Memory: the host's region holds everything, one block too few fails
// cleanly; an allocator sees every allocation returned.
struct CountingAllocator {
  int live = 0;
  int total = 0;
  static void* Alloc(void* user, size_t bytes, size_t alignment) {
    auto* a = static_cast<CountingAllocator*>(user);
    ++a->live, ++a->total;
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  }
  static void Release(void* user, void* block) {
    --static_cast<CountingAllocator*>(user)->live;
    std::free(block);
  }
};

TEST(Memory, TheHostsRegionOrAllocatorHoldsEverything) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  const VectorStream& v = streams[0];
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  const size_t needed = RuvFileMemoryNeeded(&options, v.blockLengths.size(), 0);
  ASSERT_GT(needed, 0u);
  EXPECT_LT(RuvFileMemoryNeeded(&options, 0, 0), 80u * 1024u);
  std::vector<uint64_t> region(needed / 8 + 2);
  options.memory = region.data();
  options.memoryBytes = needed;
  RuvFile* file = nullptr;
  ASSERT_EQ(RuvFileOpenMemory(v.bytes.data(), v.bytes.size(), &options, &file, nullptr), RUVFILE_OK);
  EXPECT_EQ(DecodeByBlocks(file), ReferenceDecode(v, 8000, 16, true));
  RuvFileClose(file);
  options.memoryBytes = RuvFileMemoryNeeded(&options, v.blockLengths.size() - 1, 0);
  RuvFileError error{};
  EXPECT_EQ(RuvFileOpenMemory(v.bytes.data(), v.bytes.size(), &options, &file, &error), RUVFILE_ERR_NO_MEMORY);

  CountingAllocator counter;
  const RuvFileAllocator allocator{CountingAllocator::Alloc, CountingAllocator::Release, &counter};
  RuvFileOptionsInit(&options);
  options.allocator = &allocator;
  ChunkReader reader{&v.bytes, 100};
  const RuvFileCallbacks callbacks = reader.Callbacks(false);
  ASSERT_EQ(RuvFileOpenCallbacks(&callbacks, &options, &file, nullptr), RUVFILE_OK);
  EXPECT_EQ(DecodeByBlocks(file), ReferenceDecode(v, 8000, 16, true));
  EXPECT_EQ(counter.total, 3);  // the record, the table, the read buffer
  RuvFileClose(file);
  EXPECT_EQ(counter.live, 0);
}

// Callback input decodes whole in a region of the size the header names: a
// read chunk and one coded block of read buffer where decoded bytes may be
// dropped (a seek callback, or no table), the stream's size on top where
// the buffer keeps it whole (no seek callback, a table). The table and the
// buffer grow towards each other; at every length neither may take the
// room the other is yet to need.
TEST(Memory, TheHostsRegionHoldsCallbackInputInTheStatedBuffer) {
  const std::vector<VectorStream> streams = VectorStreams();
  if (streams.empty()) GTEST_SKIP() << "no vector streams";
  for (const size_t length : {size_t{200} << 10, size_t{1} << 20}) {
    const std::vector<uint8_t> bytes = LongStream(streams[0], length);
    RuvFileProbeResult probe{};
    ASSERT_EQ(RuvFileProbe(bytes.data(), bytes.size(), &probe), RUVFILE_OK);
    for (Source source : {Source::kSeekable, Source::kNoTable, Source::kChunks}) {
      SCOPED_TRACE(testing::Message() << length << " bytes, source " << static_cast<int>(source));
      RuvFileOptions options = Options(8000, 16, false);
      options.readChunk = 4096;
      if (source == Source::kNoTable) options.flags |= RUVFILE_OPEN_NO_TABLE;
      const size_t kept = source == Source::kChunks ? bytes.size() : 0;
      const size_t needed =
          RuvFileMemoryNeeded(&options, probe.blocks, options.readChunk + RUVFILE_MAX_CODED_BLOCK_BYTES + kept);
      std::vector<uint64_t> region(needed / 8 + 1);
      options.memory = region.data();
      options.memoryBytes = needed;
      Opened o;
      o.reader.bytes = &bytes;
      const RuvFileCallbacks callbacks = o.reader.Callbacks(source == Source::kSeekable);
      ASSERT_EQ(RuvFileOpenCallbacks(&callbacks, &options, &o.file, &o.error), RUVFILE_OK) << o.error.message;
      int32_t last = 0;
      const std::vector<uint8_t> pcm = DecodeByBlocks(o.file, &last);
      EXPECT_EQ(last, RUVFILE_END) << RuvFileLastError(o.file)->message;
      RuvFileInfo info{};
      RuvFileInfoGet(o.file, &info);
      EXPECT_EQ(pcm.size(), info.samples * 2);
      EXPECT_EQ(info.blocks, probe.blocks);
    }
  }
}

// Read callbacks that fail or overrun are refused with RUVFILE_ERR_READ.
TEST(Callbacks, FailingAndOverrunningReadsAreRefused) {
  struct Hostile {
    static int64_t Fail(void*, void*, size_t) { return -5; }
    static int64_t Overrun(void*, void* buffer, size_t want) {
      std::memset(buffer, 0xF8, want);
      return int64_t(want) + 1;
    }
  };
  for (auto read : {&Hostile::Fail, &Hostile::Overrun}) {
    const RuvFileCallbacks callbacks{read, nullptr, nullptr};
    RuvFile* file = nullptr;
    RuvFileError error{};
    EXPECT_EQ(RuvFileOpenCallbacks(&callbacks, nullptr, &file, &error), RUVFILE_ERR_READ);
    EXPECT_EQ(file, nullptr);
  }
}

TEST(Version, MatchesTheHeader) {
  EXPECT_EQ(RuvFileVersion(), uint32_t(RUVFILE_VERSION));
  EXPECT_STREQ(RuvFileStatusName(12345), "RUVFILE_UNKNOWN");
}

}  // namespace
}  // namespace ruvfile_test
