// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Every field the encoder writes comes back through the decoder's own block
// header reader and frame parser, in every coding mode and mode-2 flag pattern.
#include <gtest/gtest.h>

#include <random>

#include "frame/block_header.h"
#include "frame/frame_layout.h"
#include "frame/frame_parser.h"
#include "frame/frame_parser_tables.h"
#include "ruv.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::encoder::testing {
namespace {

using stream::FrameCodes;

// Draws frames of random codes, writes them as blocks with the stream writer and parses them back,
// so that both sides must agree on the width, order and presence of the fields. RandomCodes fills
// the codes whatever the mode; ExpectParsed then compares the ones that the mode and flags put in
// the stream, after mapping raw codes to table values. RoundTrip joins the two for one block. The
// last test does the same for the stream header, whose extra fields carry the coding mode.
FrameCodes RandomCodes(std::mt19937& random, uint32_t flags) {
  auto bits = [&random](uint32_t n) { return static_cast<uint32_t>(random()) & ((1u << n) - 1u); };
  FrameCodes c;
  for (size_t j = 0; j < 10; ++j) c.lsp[j] = bits(LspIndexBits[j]);
  for (size_t s = 0; s < 4; ++s) {
    c.lagCode[s] = bits(s % 2 == 0 ? 8 : 6);
    c.pitchGainCode[s] = bits(5);
    c.fixedPresent[s] = (flags >> s) & 1u;
    c.codebookACode[s] = bits(9);
    c.codebookAGainCode[s] = bits(5);
    c.codebookBCode[s] = bits(9);
    c.codebookBGainCode[s] = bits(5);
  }
  return c;
}

// What the parser must store for `c`, given the fields it carries.
void ExpectParsed(const FrameCodes& c, uint32_t mode, const LspIndices& lsp, const FrameParams& p) {
  for (size_t j = 0; j < 10; ++j) EXPECT_EQ(lsp[j], c.lsp[j]) << "LSP " << j;
  for (size_t s = 0; s < 4; ++s) {
    // Even subframes hold an 8-bit index into LagTable; odd ones hold a 6-bit offset into a window
    // placed by the code of the subframe before, so s - 1 is an even, absolute code here.
    const uint32_t lagEntry = s % 2 == 0 ? c.lagCode[s] : RelativeLagWindowStart(c.lagCode[s - 1]) + c.lagCode[s];
    EXPECT_EQ(p.pitchLag[s], LagTable[lagEntry]) << "subframe " << s;
    EXPECT_EQ(p.pitchGain[s], PitchGainTable[c.pitchGainCode[s]]);
    const bool carriesFixed = mode != 2 || c.fixedPresent[s] != 0;
    if (mode == 2) {
      EXPECT_EQ(p.fixedPresent[s], c.fixedPresent[s]);
    }
    if (!carriesFixed) continue;
    // The parser stores vector numbers counted from one: code 0 becomes 1 and the 9-bit maximum
    // 511 becomes 512.
    EXPECT_EQ(p.codebookBIndex[s], c.codebookBCode[s] + 1);
    EXPECT_EQ(p.codebookBGain[s], CodebookGainTable[c.codebookBGainCode[s]]);
    // Mode 1 frames carry codebook B alone, so the random A codes never reach the stream and have
    // nothing to be compared with.
    if (mode == 1) continue;
    EXPECT_EQ(p.codebookAIndex[s], c.codebookACode[s] + 1);
    EXPECT_EQ(p.codebookAGain[s], CodebookGainTable[c.codebookAGainCode[s]]);
  }
}

// Writes `frames` as one block of `kind`, then reads it back with the decoder's
// reader and parser and checks the header type, the frame count and every field.
void RoundTrip(stream::BlockKind kind, uint32_t modeNumber, const std::vector<FrameCodes>& frames,
               uint32_t expectedType) {
  const CodingMode mode = CodingModeOf(modeNumber);
  const std::vector<uint8_t> block = stream::MakeBlock(kind, mode, frames);
  // One reader runs through the header and all the frames, so a field of the wrong width shifts
  // whatever follows it.
  BitReader reader = MakeBitReader(block.data(), static_cast<uint32_t>(block.size()));
  uint32_t count = 0;
  ASSERT_EQ(ReadBlockHeader(reader, count), expectedType);
  ASSERT_EQ(count, frames.size());
  uint64_t bits = 0;
  for (const FrameCodes& c : frames) {
    LspIndices lsp{};
    FrameParams params{};
    uint32_t prevLagCode = 0;
    ParseFrame(mode, FrameTarget{lsp, params, prevLagCode}, reader);
    ExpectParsed(c, modeNumber, lsp, params);
    EXPECT_EQ(prevLagCode, c.lagCode[3]);
    bits += stream::FrameBitCount(mode, c);
  }
  // The frames end where the writer's bit count says, in the block's last byte.
  EXPECT_EQ(block.size(), (bits + BlockHeaderBits(expectedType) + 7) / 8);
}

TEST(FrameFields, EightFrameBlocksInEveryMode) {
  std::mt19937 random(1);
  for (uint32_t mode : {0u, 1u, 2u}) {
    std::vector<FrameCodes> frames;
    // The mask 15 keeps four random bits, one fixed-codebook flag per subframe.
    for (int f = 0; f < 8; ++f) frames.push_back(RandomCodes(random, static_cast<uint32_t>(random()) & 15u));
    SCOPED_TRACE(mode);
    RoundTrip(stream::BlockKind::kEightFrames, mode, frames, kEightFrameBlock);
  }
}

TEST(FrameFields, EveryModeTwoFlagPattern) {
  std::mt19937 random(2);
  std::vector<FrameCodes> frames;
  // Bit s of flags belongs to subframe s, so 5 (0101) marks subframes 0 and 2. Sixteen patterns
  // need the counted kind, as the other test block holds eight frames.
  for (uint32_t flags = 0; flags < 16; ++flags) frames.push_back(RandomCodes(random, flags));
  RoundTrip(stream::BlockKind::kCounted, 2, frames, kCountedBlock);
}

TEST(FrameFields, CountedAndSilentBlocks) {
  std::mt19937 random(3);
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    std::vector<FrameCodes> frames;
    // Flags 1010 mark subframes 1 and 3, so in mode 2 even a silent block must keep the fixed
    // fields it is given.
    for (int f = 0; f < 8; ++f) frames.push_back(RandomCodes(random, 0b1010));
    RoundTrip(stream::BlockKind::kSilent, mode, frames, kSilentBlock);
    frames.resize(3);
    RoundTrip(stream::BlockKind::kCounted, mode, frames, kCountedBlock);
    // With no frames the parse loop is skipped, which leaves the type, the zero count and the
    // header's own size to check.
    frames.clear();
    RoundTrip(stream::BlockKind::kCounted, mode, frames, kCountedBlock);
  }
}

TEST(FrameFields, HeaderCarriesRateVersionAndModeTag) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    const auto bytes = stream::MakeStreamHeader(stream::TaggedExtraFields(mode));
    ASSERT_EQ(RuvDecodeHook(), RuvSuccess);
    RuvSpeechHeader header{};
    // EXPECT rather than ASSERT lets the test run on to the unhook when unpacking fails.
    EXPECT_EQ(RuvSpeechHeaderUnpack(bytes.data(), static_cast<uint32_t>(bytes.size()), &header), RuvSuccess);
    EXPECT_EQ(RuvDecodeUnhook(), RuvSuccess);
    EXPECT_EQ(header.sampleRate, 8000u);
    EXPECT_EQ(header.version, 1u);
    std::array<uint32_t, 7> extra{};
    std::copy(std::begin(header.extra), std::end(header.extra), extra.begin());
    EXPECT_EQ(stream::TaggedCodingMode(extra), mode);
  }
}

}  // namespace
}  // namespace ruv::encoder::testing
