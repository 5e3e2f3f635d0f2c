// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/frame_layout.h"
#include "frame/frame_parser.h"
#include "frame/frame_parser_tables.h"
#include "ruv_stream/stream_writer.h"

namespace ruv {
namespace {

// Feeds ParseFrame with constant bytes or with frames from stream::WriteFrame, then checks the
// decoded parameters and the reader's final position. ParsedFrame owns the outputs that
// FrameTarget hands to the parser. Fields that a frame does not carry keep their earlier contents,
// so several tests preset them to detect unwanted writes. A frame takes 194 bits in mode 0, 138 in
// mode 1 and 86 in mode 2, plus 28 there for each flagged subframe.
struct ParsedFrame {
  LspIndices lspIndex{};
  FrameParams params{};
  uint32_t prevLagCode = 0;
};

// Parses one frame of `mode` from `bytes` (taken in full) starting at `bitPos`.
BitReader Parse(uint32_t mode, const std::vector<uint8_t>& bytes, ParsedFrame& out, uint32_t bitPos = 7,
                uint32_t remaining = 0) {
  BitReader reader = MakeBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  reader.bitPos = bitPos;
  // Zero keeps the count set by MakeBitReader. Another value changes just the counter: the bytes
  // have been taken already, so the fields still decode in full.
  if (remaining != 0) reader.remaining = remaining;
  ParseFrame(CodingModeOf(mode), FrameTarget{out.lspIndex, out.params, out.prevLagCode}, reader);
  return reader;
}

// Bit 7 of a byte is read first, so 7 - bitPos bits of the current byte are used up. The zero
// frame of mode 0 ends at byte 24, bit 5, which is 24 * 8 + 2 = 194 bits.
uint32_t BitsRead(const BitReader& r, uint32_t startBitPos = 7) { return r.bytePtr * 8 + (7 - r.bitPos) - (7 - startBitPos); }

TEST(FrameParser, ZeroFrameOfMode0) {
  ParsedFrame f;
  f.prevLagCode = 99;
  const BitReader r = Parse(0, std::vector<uint8_t>(25, 0x00), f);
  EXPECT_EQ(r.bytePtr, 24u);
  EXPECT_EQ(r.bitPos, 5u);
  EXPECT_EQ(r.remaining, 1u);
  for (int s = 0; s < 4; ++s) {
    // 5120 is 20 * 256, a lag of 20 whole samples.
    EXPECT_EQ(f.params.pitchLag[s], 5120u);  // every relative window starts at entry 0
    EXPECT_EQ(f.params.pitchGain[s], -16269);
    EXPECT_EQ(f.params.codebookAIndex[s], 1u);
    EXPECT_EQ(f.params.codebookBIndex[s], 1u);
    EXPECT_EQ(f.params.codebookAGain[s], -10640);
    EXPECT_EQ(f.params.codebookBGain[s], -10640);
  }
  EXPECT_EQ(f.lspIndex, LspIndices{});
  EXPECT_EQ(f.prevLagCode, 0u);
}

TEST(FrameParser, OnesFrameOfMode1LeavesCodebookAAlone) {
  for (uint32_t remaining : {20u, 10u}) {
    ParsedFrame f;
    f.params.codebookAIndex = {7, 7, 7, 7};
    f.params.fixedPresent = {5, 5, 5, 5};
    const BitReader r = Parse(1, std::vector<uint8_t>(20, 0xFF), f, 7, remaining);
    EXPECT_EQ(f.lspIndex, (LspIndices{7, 15, 15, 15, 15, 7, 7, 7, 7, 7}));
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(f.params.pitchLag[s], 37632u);  // lag 147, windows at 192
      EXPECT_EQ(f.params.pitchGain[s], 32621);
      EXPECT_EQ(f.params.codebookBIndex[s], 512u);
      EXPECT_EQ(f.params.codebookBGain[s], 10640);
      EXPECT_EQ(f.params.codebookAIndex[s], 7u);
      EXPECT_EQ(f.params.fixedPresent[s], 5u);
    }
    // The stored previous code is the raw 6-bit code of the last subframe, 63, and not the table
    // entry 192 + 63 = 255 that it selects.
    EXPECT_EQ(f.prevLagCode, 63u);
    EXPECT_EQ(r.bytePtr, 17u);
    EXPECT_EQ(r.bitPos, 5u);
    // The count of remaining bytes stops at 0.
    EXPECT_EQ(r.remaining, remaining == 20 ? 3u : 0u);
  }
}

TEST(FrameParser, RelativeLagWindowFollowsTheAbsoluteCode) {
  struct Case {
    uint32_t absolute;
    uint32_t entryAt0, entryAt31, entryAt63;
  };
  // The window start is the absolute code minus 31, held within 0 to 192. Code 32 gives 1; code
  // 224 would give 193, but the 64-entry window must not pass 255, the largest 8-bit entry.
  const Case cases[] = {{0, 0, 31, 63},      {30, 0, 31, 63},     {31, 0, 31, 63},   {32, 1, 32, 64},
                        {223, 192, 223, 255}, {224, 192, 223, 255}, {255, 192, 223, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(RelativeLagWindowStart(c.absolute) + 0, c.entryAt0) << c.absolute;
    EXPECT_EQ(RelativeLagWindowStart(c.absolute) + 31, c.entryAt31) << c.absolute;
    EXPECT_EQ(RelativeLagWindowStart(c.absolute) + 63, c.entryAt63) << c.absolute;
  }
}

TEST(FrameParser, Mode2CarriesCodebooksOnlyForFlaggedSubframes) {
  stream::FrameCodes codes;
  codes.fixedPresent = {0, 0, 1, 0};
  codes.codebookACode[2] = 300;
  codes.codebookAGainCode[2] = 17;
  codes.codebookBCode[2] = 5;
  codes.codebookBGainCode[2] = 30;
  stream::BitWriter w;
  stream::WriteFrame(w, CodingMode::kChosenPerSubframe, codes);
  ASSERT_EQ(w.BitCount(), 114u);

  ParsedFrame f;
  f.params.codebookAIndex = {9, 9, 9, 9};
  const BitReader r = Parse(2, w.Bytes(), f);
  EXPECT_EQ(BitsRead(r), 114u);
  EXPECT_EQ(f.params.fixedPresent, (std::array<uint32_t, 4>{0, 0, 1, 0}));
  EXPECT_EQ(f.params.codebookAIndex, (std::array<uint32_t, 4>{9, 9, 301, 9}));
  EXPECT_EQ(f.params.codebookAGain[2], 24);
  EXPECT_EQ(f.params.codebookBIndex[2], 6u);
  EXPECT_EQ(f.params.codebookBGain[2], 6960);

  ParsedFrame none;
  none.params.codebookBIndex = {4, 4, 4, 4};
  stream::BitWriter w0;
  stream::WriteFrame(w0, CodingMode::kChosenPerSubframe, stream::FrameCodes{});
  // 34 LSP bits, 28 lag bits, 20 pitch gain bits and 4 flags make 86. A flagged subframe adds two
  // 9-bit codes and two 5-bit gains, hence the 114 above.
  EXPECT_EQ(BitsRead(Parse(2, w0.Bytes(), none)), 86u);
  EXPECT_EQ(none.params.codebookBIndex, (std::array<uint32_t, 4>{4, 4, 4, 4}));
}

// Random codes written by the stream writer and read back by the parser, at
// every start bit, in every mode: catches layout, order and width faults.
TEST(FrameParser, RoundTripsRandomCodesInEveryModeAndStartBit) {
  std::mt19937 rng(1234);
  auto pick = [&](uint32_t bits) { return static_cast<uint32_t>(rng()) & ((1u << bits) - 1); };
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (uint32_t startBit = 0; startBit < 8; ++startBit) {
      stream::FrameCodes c;
      for (int j = 0; j < 10; ++j) c.lsp[j] = pick(LspIndexBits[j]);
      for (int s = 0; s < 4; ++s) {
        c.lagCode[s] = pick(s % 2 ? 6 : 8);
        c.pitchGainCode[s] = pick(5);
        c.fixedPresent[s] = pick(1);
        c.codebookACode[s] = pick(9);
        c.codebookAGainCode[s] = pick(5);
        c.codebookBCode[s] = pick(9);
        c.codebookBGainCode[s] = pick(5);
      }
      stream::BitWriter w;
      // Padding with 7 - startBit zero bits moves the frame's first bit to startBit: no padding
      // for 7, seven bits for 0.
      w.Write(0, 7 - startBit);
      stream::WriteFrame(w, CodingModeOf(mode), c);
      ParsedFrame f;
      const BitReader r = Parse(mode, w.Bytes(), f, startBit);
      EXPECT_EQ(BitsRead(r, startBit), stream::FrameBitCount(CodingModeOf(mode), c));
      for (int j = 0; j < 10; ++j) EXPECT_EQ(f.lspIndex[j], c.lsp[j]);
      for (int s = 0; s < 4; ++s) {
        // s & 2 maps subframes 0 and 1 to 0, and 2 and 3 to 2: the even subframe whose 8-bit code
        // anchors the pair.
        const uint32_t absolute = c.lagCode[s & 2];
        const uint32_t lagEntry = s % 2 ? RelativeLagWindowStart(absolute) + c.lagCode[s] : absolute;
        EXPECT_EQ(f.params.pitchLag[s], LagTable[lagEntry]);
        EXPECT_EQ(f.params.pitchGain[s], PitchGainTable[c.pitchGainCode[s]]);
        // The flags are random in all three modes but count in mode 2 alone; modes 0 and 1 carry
        // codebook B in every subframe.
        const bool present = mode != 2 || c.fixedPresent[s];
        if (present) {
          EXPECT_EQ(f.params.codebookBIndex[s], c.codebookBCode[s] + 1);
          EXPECT_EQ(f.params.codebookBGain[s], CodebookGainTable[c.codebookBGainCode[s]]);
        }
        if (present && mode != 1) {
          EXPECT_EQ(f.params.codebookAIndex[s], c.codebookACode[s] + 1);
          EXPECT_EQ(f.params.codebookAGain[s], CodebookGainTable[c.codebookAGainCode[s]]);
        }
      }
      EXPECT_EQ(f.prevLagCode, c.lagCode[3]);
    }
  }
}

TEST(FrameParser, FramesShareBytesAndTruncatedInputReadsZeros) {
  stream::FrameCodes a, b;
  a.lsp = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3};
  b.lsp = {7, 15, 1, 14, 2, 6, 5, 4, 3, 2};
  stream::BitWriter w;
  stream::WriteFrame(w, CodingMode::kCodebookBOnly, a);
  stream::WriteFrame(w, CodingMode::kCodebookBOnly, b);  // 138 bits: the second frame starts at bit 5 of byte 17
  std::vector<uint8_t> bytes = w.Bytes();
  BitReader reader = MakeBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ParsedFrame f;
  ParseFrame(CodingMode::kCodebookBOnly, FrameTarget{f.lspIndex, f.params, f.prevLagCode}, reader);
  EXPECT_EQ(f.lspIndex, a.lsp);
  ParseFrame(CodingMode::kCodebookBOnly, FrameTarget{f.lspIndex, f.params, f.prevLagCode}, reader);
  EXPECT_EQ(f.lspIndex, b.lsp);

  // Only the first two bytes taken: the rest of the frame reads as zeros.
  BitReader shortReader = MakeBitReader(bytes.data(), 2);
  ParseFrame(CodingMode::kCodebookBOnly, FrameTarget{f.lspIndex, f.params, f.prevLagCode}, shortReader);
  // Sixteen bits cover the first four indices, 3 + 4 + 4 + 4 = 15 bits, and the top bit of the
  // fifth. That index was written as 5, binary 0101, so its one real bit is 0 and the three bits
  // past the end read as 0 too.
  EXPECT_EQ(f.lspIndex, (LspIndices{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shortReader.remaining, 0u);
}

}  // namespace
}  // namespace ruv
