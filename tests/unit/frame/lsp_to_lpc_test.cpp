// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fixed/fixed_trig.h"
#include "frame/lsp_tables.h"
#include "frame/lsp_to_lpc.h"

namespace ruv {
namespace {

// Checks the way from LSP indices to LPC coefficients in two stages: the precomputed interpolation
// table, then LspToLpc, which works from that table. LspToLpc takes the current and previous
// indices, writes one coefficient set for each of four subframes and replaces the previous indices
// with the current ones. A double-precision expansion of the codebook values serves as reference.
// Coefficients are Q12, so the leading one is 4096.
constexpr LspIndices kInitialIndices = {3, 6, 6, 6, 7, 3, 4, 3, 3, 4};

class LspToLpcTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildLspInterpTables(*table_); }
  std::unique_ptr<LspInterpTable> table_ = std::make_unique<LspInterpTable>();
};

// Creation's table (copied from constant data unless the build computes it)
// holds exactly what the formula computes.
TEST_F(LspToLpcTest, CreationTableEqualsTheComputedOne) {
  auto created = std::make_unique<LspInterpTable>();
  // The fill pattern makes an entry that InitLspInterpTables leaves unwritten show up as a
  // mismatch.
  created->fill(0x5A5A5A5A);
  InitLspInterpTables(*created);
  EXPECT_TRUE(*created == *table_);
}

// A(z) from LSP frequencies in double precision: P and Q built from their
// quadratic factors, A = (P + Q) / 2.
std::array<double, 11> ReferenceLpc(const std::array<double, 10>& radians) {
  std::vector<double> p = {1, 1}, q = {1, -1};
  auto multiply = [](std::vector<double> poly, double w) {
    std::vector<double> out(poly.size() + 2, 0);
    for (size_t i = 0; i < poly.size(); ++i) {
      out[i] += poly[i];
      out[i + 1] += -2 * std::cos(w) * poly[i];
      out[i + 2] += poly[i];
    }
    return out;
  };
  for (int j = 0; j < 10; j += 2) p = multiply(p, radians[j]);
  for (int j = 1; j < 10; j += 2) q = multiply(q, radians[j]);
  std::array<double, 11> a{};
  // Both products have degree 11, but their last coefficients are 1 and -1 and cancel, so a[0] to
  // a[10] hold the whole result.
  for (int i = 0; i <= 10; ++i) a[i] = (p[i] + q[i]) / 2;
  return a;
}

TEST_F(LspToLpcTest, EntryForEqualIndicesIsTheCosineOfTwiceTheCodebookValue) {
  for (int j : {0, 4, 9}) {
    const uint32_t n = static_cast<uint32_t>(LspCodebook[j].size());
    for (uint32_t cur : {0u, n - 1}) {
      // Codebook values are fractions of pi in Q27, so twice the value times pi gives Q28 radians;
      // the product needs 64 bits. Equal indices interpolate to the same frequency in each
      // subframe, so one expected value serves all four k.
      const auto angle = static_cast<uint32_t>((int64_t{2} * LspCodebook[j][cur] * 843314857 + (1 << 27)) >> 28);
      const int32_t expected = -((FixedCos(angle) + 64) >> 7);
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ((*table_)[LspInterpOffset(j) + (cur * n + cur) * 4 + k], expected);
    }
  }
  EXPECT_EQ(LspInterpOffset(0), 0u);
  // Each LSP takes n * n * 4 entries: 256 for 8 codebook values, 1024 for 16. The even LSPs add up
  // to 256 + 1024 + 1024 + 256 + 256 = 2816.
  EXPECT_EQ(LspInterpOffset(1), 2816u);  // after LSPs 0, 2, 4, 6 and 8
  EXPECT_EQ(LspInterpOffset(9), 5632u - 256);
}

TEST_F(LspToLpcTest, EqualIndicesGiveFourIdenticalSetsAndPreviousBecomesCurrent) {
  LspIndices previous = kInitialIndices;
  LpcSets lpc{};
  LspToLpc(kInitialIndices, previous, *table_, lpc);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(lpc[k], lpc[0]);
  EXPECT_EQ(lpc[0][0], 4096);

  const LspIndices zeros{};
  LspToLpc(zeros, previous, *table_, lpc);
  EXPECT_EQ(previous, zeros);
  for (int k = 1; k < 4; ++k) EXPECT_NE(lpc[k], lpc[k - 1]) << k;
}

// The fixed-point expansion agrees with a double-precision one to within a few
// Q12 units, over interpolated sets of every subframe.
TEST_F(LspToLpcTest, MatchesDoublePrecisionExpansion) {
  const LspIndices pairs[][2] = {{kInitialIndices, kInitialIndices},
                                 {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kInitialIndices},
                                 {{7, 15, 15, 15, 15, 7, 7, 7, 7, 7}, {1, 3, 5, 7, 9, 1, 3, 5, 7, 1}},
                                 {{2, 9, 4, 12, 1, 6, 0, 5, 3, 7}, {5, 1, 14, 3, 10, 2, 7, 1, 6, 0}}};
  // Weights count eighths of the current frame: subframe 0 mixes 1/8 current with 7/8 previous,
  // subframe 3 the reverse.
  constexpr std::array<int, 4> kCurWeight = {1, 3, 5, 7};
  for (const auto& pair : pairs) {
    LspIndices previous = pair[1];
    LpcSets lpc{};
    LspToLpc(pair[0], previous, *table_, lpc);
    for (int k = 0; k < 4; ++k) {
      std::array<double, 10> radians{};
      for (int j = 0; j < 10; ++j) {
        const double cur = LspCodebook[j][pair[0][j]], prev = LspCodebook[j][pair[1][j]];
        radians[j] = (kCurWeight[k] * cur + (8 - kCurWeight[k]) * prev) / 8 / 134217728.0 * M_PI;
      }
      const auto reference = ReferenceLpc(radians);
      for (int i = 0; i <= 10; ++i) {
        EXPECT_LE(lpc[k][i], 32767);
        EXPECT_GE(lpc[k][i], -32767);
        // The tolerance of 4 is in Q12 units, about 0.001 in the coefficient itself.
        EXPECT_NEAR(lpc[k][i], reference[i] * 4096, 4.0) << "subframe " << k << " coefficient " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ruv
