// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// ruvfile reads and writes frame codes for concealment with its own field
// table: it must be the stages' frame layout, field for field.
#include <gtest/gtest.h>

#include "frame/frame_layout.h"
#include "frame_codes.h"
#include "ruv_stream/stream_writer.h"

namespace {

// The two width tables are compared first, then random frames go from the stream writer through
// ReadFrameCodes and back through MakeOneFrameBlock, so a wrong field order shows up even where
// the widths agree.
TEST(FrameCodes, FollowTheStagesFrameLayout) {
  for (uint32_t j = 0; j < 10; ++j) EXPECT_EQ(ruvfile::kLspIndexBits[j], ruv::LspIndexBits[j]);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(ruvfile::kLagCodeBits[s], ruv::LagCodeBits(s));
  EXPECT_EQ(ruvfile::kGainCodeBits, ruv::kGainCodeBits);
  EXPECT_EQ(ruvfile::kCodebookIndexBits, ruv::kCodebookIndexBits);

  // Codes written by the stream writer read back; written again they are the same bits.
  uint32_t x = 99;
  // The state wraps modulo 2^32 and runs on across modes and trials from a fixed seed, so each run
  // tests the same codes. The shift drops the weak low bits, and the mask keeps a code within its
  // field: 5 bits give 0 to 31.
  const auto next = [&](uint32_t bits) { return ((x = x * 1664525u + 1013904223u) >> 8) & ((1u << bits) - 1u); };
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (int trial = 0; trial < 50; ++trial) {
      ruv::stream::FrameCodes codes;
      for (uint32_t j = 0; j < 10; ++j) codes.lsp[j] = next(ruvfile::kLspIndexBits[j]);
      for (int s = 0; s < 4; ++s) {
        codes.lagCode[s] = next(ruvfile::kLagCodeBits[s]);
        codes.pitchGainCode[s] = next(5);
        // Only mode 2 gets frames without the fixed part; the other modes hold the flag at 1.
        codes.fixedPresent[s] = mode == 2 ? next(1) : 1;
        codes.codebookACode[s] = next(9);
        codes.codebookAGainCode[s] = next(5);
        codes.codebookBCode[s] = next(9);
        codes.codebookBGainCode[s] = next(5);
      }
      const auto codingMode = static_cast<ruv::CodingMode>(mode);
      const std::vector<uint8_t> block = ruv::stream::MakeBlock(ruv::stream::BlockKind::kCounted, codingMode,
                                                                std::span<const ruv::stream::FrameCodes>(&codes, 1));
      // Reading starts at bit 16, past the lead byte and the frame count of a counted block.
      const ruvfile::FrameCodes read = ruvfile::ReadFrameCodes(block, 16, mode);
      for (uint32_t j = 0; j < 10; ++j) EXPECT_EQ(read.lsp[j], codes.lsp[j]);
      for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(read.lag[s], codes.lagCode[s]);
        EXPECT_EQ(read.pitchGain[s], codes.pitchGainCode[s]);
        // Codes were drawn for this subframe all the same, but with the flag at 0 they are not
        // expected back.
        if (codes.fixedPresent[s] == 0) continue;
        if (mode != 1) {
          EXPECT_EQ(read.codebookA[s], codes.codebookACode[s]);
        }
        EXPECT_EQ(read.codebookB[s], codes.codebookBCode[s]);
        EXPECT_EQ(read.codebookBGain[s], codes.codebookBGainCode[s]);
      }
      const ruvfile::OneFrameBlock again = ruvfile::MakeOneFrameBlock(read, mode);
      // Sizes must match before the bytes are compared, since std::equal takes its length from
      // block alone.
      ASSERT_EQ(again.size, block.size());
      EXPECT_TRUE(std::equal(block.begin(), block.end(), again.bytes.begin()));
    }
  }
}

}  // namespace
