// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Facts about the constant tables that the decoder's stages rely on: sizes, value
// ranges that keep every product inside its integer type, orderings, and the
// values that pin each table down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "fixed/fixed_trig_tables.h"
#include "frame/excitation_tables.h"
#include "frame/frame_layout.h"
#include "frame/frame_parser_tables.h"
#include "frame/lsp_tables.h"

namespace ruv {
namespace {

// Both codebooks are cut into 512 overlapping windows of 60 samples that start two samples apart,
// so neighbouring vectors share 58 samples. The window formulas in the codebook tests below count
// down from the end of the table: a higher vector number starts earlier.
constexpr int VectorLength = 60;
constexpr int VectorCount = 512;

template <typename Range>
bool IsStrictlyIncreasing(const Range& values) {
  // Looks for the first neighbouring pair that fails to rise. Equal neighbours count as a failure,
  // while an empty or one-element range passes.
  return std::adjacent_find(values.begin(), values.end(),
                            [](auto a, auto b) { return a >= b; }) == values.end();
}

TEST(TrigTables, CoarseAndFineGridsMeetAtTheirTellingValues) {
  // 536870912 is 2^29, so the table holds cosines with 29 fraction bits, falling from 1.0 at entry
  // 0 to 0 at entry 1023, a quarter turn in 1023 steps.
  EXPECT_EQ(CoarseCosTable[0], 536870912);
  EXPECT_EQ(CoarseCosTable[1], 536870279);
  EXPECT_EQ(CoarseCosTable[2], 536868380);
  // 682 of 1023 steps is two thirds of a quarter turn, 60 degrees, where the cosine is one half.
  // The pinned entry is one below the exact 268435456, so rebuilding the table with other rounding
  // would show up here.
  EXPECT_EQ(CoarseCosTable[682], 268435455);  // not 2^28
  EXPECT_EQ(CoarseCosTable[1021], 1648706);
  EXPECT_EQ(CoarseCosTable[1022], 824354);
  EXPECT_EQ(CoarseCosTable[1023], 0);
  EXPECT_TRUE(std::adjacent_find(CoarseCosTable.begin(), CoarseCosTable.end(),
                                 [](int32_t a, int32_t b) { return a <= b; }) ==
              CoarseCosTable.end());

  // The steps average 824354 / 255, about 3232.76, and the entries are cut down rather than
  // rounded: 3232 for one step, 6465 for two.
  const std::vector<std::pair<int, int32_t>> fine = {
      {0, 0}, {1, 3232}, {2, 6465}, {3, 9698}, {254, 821121}, {255, 824354}};
  for (const auto& [j, value] : fine) {
    EXPECT_EQ(FineSinTable[static_cast<size_t>(j)], value) << "FineSinTable[" << j << "]";
  }
  EXPECT_TRUE(IsStrictlyIncreasing(FineSinTable));
  // The fine grid spans exactly one coarse step.
  EXPECT_EQ(FineSinTable[255], CoarseCosTable[1022]);
}

TEST(LagTable, EntriesIncreaseWithLegalFractions) {
  EXPECT_TRUE(IsStrictlyIncreasing(LagTable));
  for (size_t code = 0; code < LagTable.size(); ++code) {
    // An entry packs the whole lag above a low byte that counts twelfths of a sample: 5124 is 20 *
    // 256 + 4, a lag of 20 and 4/12.
    const uint32_t whole = LagTable[code] >> 8;
    const uint32_t twelfths = LagTable[code] & 0xFF;
    SCOPED_TRACE(code);
    EXPECT_GE(whole, 20u);
    EXPECT_LE(whole, 147u);
    if (twelfths != 0) {
      // The interpolator reads back to 129 - lag, so fractional lags must stay short.
      EXPECT_LE(whole, 79u);
      // Asserted, not merely expected, because the next line indexes FractionRow with this value.
      // A row of -1 there marks a fraction without interpolation taps, so no lag may use it.
      ASSERT_LT(twelfths, FractionRow.size());
      EXPECT_GE(FractionRow[twelfths], 0);
    }
  }
  // The pairs sit where the table changes character. Code 187 is 79 * 256 + 8, the last fractional
  // lag; from code 188, which is 80 * 256, the lags are whole and rise by one per code up to 147
  // at code 255.
  const std::vector<std::pair<int, uint32_t>> telling = {
      {0, 5120},  {1, 5124},  {17, 6408},   {18, 6656},   {19, 6659},
      {49, 8457}, {50, 8704}, {187, 20232}, {188, 20480}, {255, 37632}};
  for (const auto& [code, value] : telling) {
    EXPECT_EQ(LagTable[static_cast<size_t>(code)], value) << "LagTable[" << code << "]";
  }
}

TEST(GainTables, RangesBoundTheExcitationProducts) {
  // With the order proven, the first and last entries bound the whole table, and both fit in a
  // signed 16-bit value. Entry 6 is zero, so codes 0 to 5 give negative gains.
  EXPECT_TRUE(IsStrictlyIncreasing(PitchGainTable));
  EXPECT_EQ(PitchGainTable.front(), -16269);
  EXPECT_EQ(PitchGainTable.back(), 32621);
  EXPECT_EQ(PitchGainTable[6], 0);

  EXPECT_TRUE(IsStrictlyIncreasing(CodebookGainTable));
  for (size_t x = 0; x < CodebookGainTable.size(); ++x) {
    // The table is mirrored with the sign flipped, so its lower bound is -10640. Entries 15 and 16
    // are -8 and 8, which leaves no code for a gain of zero.
    EXPECT_EQ(CodebookGainTable[31 - x], -CodebookGainTable[x]) << x;
    EXPECT_EQ(CodebookGainTable[x] % 8, 0) << x;
  }
  EXPECT_EQ(CodebookGainTable.back(), 10640);
  EXPECT_EQ(CodebookGainTable[16], 8);
}

TEST(LspCodebook, SizesFollowIndexWidthsAndValuesIncreaseInsideTheBand) {
  unsigned totalBits = 0;
  for (size_t j = 0; j < LspCodebook.size(); ++j) {
    SCOPED_TRACE(j);
    totalBits += LspIndexBits[j];
    // A codebook read with an index of n bits needs exactly 2^n entries, otherwise some index
    // would reach past its end. The assertion also guards the front() and back() calls below.
    ASSERT_EQ(LspCodebook[j].size(), size_t{1} << LspIndexBits[j]);
    EXPECT_TRUE(IsStrictlyIncreasing(LspCodebook[j]));
    // 0 < f < 4000 Hz keeps the interpolated angle inside the cosine's domain.
    EXPECT_GT(LspCodebook[j].front(), 0);
    EXPECT_LT(LspCodebook[j].back(), 1 << 27);
  }
  EXPECT_EQ(totalBits, 34u);
  // The scale puts 4000 Hz at 2^27: 2250 Hz is 0.5625 of that, or 75497472.
  EXPECT_EQ(LspCodebook[0][0], 3355443);       // 100 Hz
  EXPECT_EQ(LspCodebook[4][15], 75497472);     // 2250 Hz
  EXPECT_EQ(LspCodebook[9][7], 128513472);     // 3830 Hz
}

TEST(CodebookB, TernaryWithTheKnownPulseCounts) {
  // The three counts add up to 1082, which is where the window of vector 1 ends: it starts at 2 *
  // 511 = 1022 and is 60 long.
  EXPECT_EQ(std::count(CodebookB.begin(), CodebookB.end(), 0), 820);
  EXPECT_EQ(std::count(CodebookB.begin(), CodebookB.end(), 1), 119);
  EXPECT_EQ(std::count(CodebookB.begin(), CodebookB.end(), -1), 143);
  const std::vector<int8_t> head = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, -1};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), CodebookB.begin()));

  for (int b = 1; b <= VectorCount; ++b) {
    const auto vector = std::span(CodebookB).subspan(static_cast<size_t>(2 * (512 - b)),
                                                     VectorLength);
    // The predicate returns the sample itself, so both 1 and -1 count as pulses.
    const auto nonzero = std::count_if(vector.begin(), vector.end(), [](int8_t v) { return v; });
    EXPECT_GE(nonzero, 7) << "vector " << b;
    EXPECT_LE(nonzero, 21) << "vector " << b;
  }
  // The run is measured over the table as a whole, across window borders, and a nonzero sample
  // resets it.
  int run = 0;
  int longestRun = 0;
  for (int8_t v : CodebookB) {
    run = v == 0 ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  EXPECT_EQ(longestRun, 22);
}

// Codebook A: positions of the peak pairs, found from the data itself.
std::vector<size_t> CodebookAPeakStarts() {
  std::vector<size_t> starts;
  for (size_t p = 0; p < CodebookA.size(); ++p) {
    // Records just the upward crossing of 10000. The second sample of a pair is also above the
    // limit but follows one that is, so a pair yields a single start.
    if (CodebookA[p] > 10000 && (p == 0 || CodebookA[p - 1] <= 10000)) starts.push_back(p);
  }
  return starts;
}

TEST(CodebookA, TellingValuesAndRange) {
  const auto [low, high] = std::minmax_element(CodebookA.begin(), CodebookA.end());
  EXPECT_EQ(*low, -4706);
  EXPECT_EQ(*high, 21074);
  const std::vector<int32_t> head = {0, 0, 0, -283, 37, 287, -41, -299, 37, 307, -41};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), CodebookA.begin()));
  const std::vector<int32_t> firstPeak = {-4489, 53, 13185, 20427, 0, -4};
  // Offset 59 places 13185 at position 61, the first start that CodebookAPeakStarts finds.
  EXPECT_TRUE(std::equal(firstPeak.begin(), firstPeak.end(), CodebookA.begin() + 59));
  const std::vector<int32_t> end = {-4, -4, 0, 0};
  EXPECT_TRUE(std::equal(end.begin(), end.end(), CodebookA.end() - 4));
}

TEST(CodebookA, PeakPairsComeLikeARisingPitch) {
  const std::vector<size_t> starts = CodebookAPeakStarts();
  ASSERT_EQ(starts.size(), 21u);
  EXPECT_EQ(starts.front(), 61u);
  for (size_t n = 1; n < starts.size(); ++n) {
    // The gaps shrink from 60 to 41 and sum to 1010, so the last pair starts at 61 + 1010 = 1071.
    EXPECT_EQ(starts[n] - starts[n - 1], 61 - n) << "gap before pulse " << n;
  }
  for (size_t n = 0; n < starts.size(); ++n) {
    SCOPED_TRACE(n);
    const size_t s = starts[n];
    EXPECT_GE(CodebookA[s], 12694);
    EXPECT_LE(CodebookA[s], 13382);
    EXPECT_GE(CodebookA[s + 1], 19898);
    EXPECT_LE(CodebookA[s + 1], 21074);
    // Tail of 20 quiet samples, cut to 11 by the end of the table.
    const size_t tailEnd = std::min(s + 22, CodebookA.size());
    // A full tail covers s + 2 up to s + 22. For the last pair at 1071 the end of the table at
    // 1084 comes first, leaving 1084 - 1073 = 11 samples.
    EXPECT_EQ(tailEnd - s - 2, n + 1 < starts.size() ? 20u : 11u);
    for (size_t p = s + 2; p < tailEnd; ++p) {
      EXPECT_TRUE(CodebookA[p] == 0 || CodebookA[p] == -4) << "position " << p;
    }
  }
}

TEST(CodebookA, RisingPartsOscillateAndGrowTowardsThePeak) {
  const std::vector<size_t> starts = CodebookAPeakStarts();
  ASSERT_EQ(starts.size(), 21u);
  // The first rise begins after the three leading zeros, giving 61 - 3 = 58 samples. Later ones
  // begin after the previous pair and its tail, 22 samples in all, so a gap of 61 - n leaves 39 -
  // n.
  size_t riseBegin = 3;
  for (size_t n = 0; n < starts.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(starts[n] - riseBegin, n == 0 ? 58u : 39u - n);
    // Samples two apart swing to opposite signs, in both interleaved phases;
    // the phase that ends right before the pair grows towards it.
    for (size_t p = riseBegin; p + 2 < starts[n]; ++p) {
      EXPECT_LT(int64_t{CodebookA[p]} * CodebookA[p + 2], 0) << "position " << p;
      // An even distance selects the samples that end two before the pair, such as -4489 at 59 for
      // the pair at 61. The other phase ends with 53 at position 60 and is not required to grow.
      if ((starts[n] - p) % 2 == 0) {
        EXPECT_LE(std::abs(CodebookA[p]), std::abs(CodebookA[p + 2])) << "position " << p;
      }
    }
    riseBegin = starts[n] + 22;
  }
}

TEST(CodebookA, EveryVectorHoldsOneOrTwoPeaks) {
  const std::vector<size_t> starts = CodebookAPeakStarts();
  for (int a = 1; a <= VectorCount; ++a) {
    // Vector 512 starts at 2 and vector 1 at 1024, so samples 0 and 1 belong to no vector. A pair
    // counts by its first sample alone: vector 512 ends at 61 and holds just half of the first
    // pair.
    const auto first = static_cast<size_t>(2 * (513 - a));
    const auto peaks = std::count_if(starts.begin(), starts.end(), [&](size_t s) {
      return s >= first && s < first + VectorLength;
    });
    EXPECT_TRUE(peaks == 1 || peaks == 2) << "vector " << a << " holds " << peaks;
  }
}

TEST(InterpolationTaps, CheckValuesSymmetryAndHeadroom) {
  const auto& taps = InterpolationTaps;
  EXPECT_EQ(taps[0][18], -4142);
  EXPECT_EQ(taps[0][19], 9803);
  EXPECT_EQ(taps[0][20], 29491);
  EXPECT_EQ(taps[0][21], -5848);
  EXPECT_EQ(taps[0][0], -30);
  EXPECT_EQ(taps[0][39], -32);
  EXPECT_EQ(taps[1][19], 13515);
  EXPECT_EQ(taps[1][20], 27082);
  EXPECT_EQ(taps[2][18], -6865);
  EXPECT_EQ(taps[2][19], 20831);
  EXPECT_EQ(taps[2][0], -44);
  EXPECT_EQ(taps[4][20], 9803);

  for (size_t k = 0; k < 40; ++k) {
    // Rows 0 to 4 serve 3, 4, 6, 8 and 9 twelfths. Reversing the taps turns a fraction f into 1 -
    // f, so 3/12 mirrors 9/12, 4/12 mirrors 8/12, and 6/12 mirrors itself.
    EXPECT_EQ(taps[4][k], taps[0][39 - k]) << k;
    EXPECT_EQ(taps[3][k], taps[1][39 - k]) << k;
    EXPECT_EQ(taps[2][k], taps[2][39 - k]) << k;
  }
  // The interpolator's 32-bit sum of 30-bit samples relies on this.
  for (const auto& row : taps) {
    // The sum of absolute taps bounds the filter's gain for any mix of sample signs, which a plain
    // sum would not.
    int64_t magnitude = 0;
    for (int32_t t : row) magnitude += std::abs(t);
    EXPECT_LT(magnitude, int64_t{1} << 17);
  }
  // The vector paths sum rounded products of 15-bit fractions in 16-bit lanes
  // over the taps k, k + 8, ..., k + 32; each product is at most its tap.
  for (const auto& row : taps) {
    for (size_t lane = 0; lane < 8; ++lane) {
      int32_t magnitude = 0;
      // Lane 0 adds taps 0, 8, 16, 24 and 32, and lane 7 adds 7 to 39 in the same stride. The
      // limit is the largest signed 16-bit value, so no partial sum can wrap.
      for (size_t k = lane; k < 40; k += 8) magnitude += std::abs(row[k]);
      EXPECT_LE(magnitude, 32767) << "lane " << lane;
    }
  }
}

TEST(FractionRow, MapsEachLagFractionToItsTapRow) {
  const std::array<int8_t, 12> expected = {-1, -1, -1, 0, 1, -1, 2, -1, 3, 4, -1, -1};
  EXPECT_EQ(FractionRow, expected);
}

}  // namespace
}  // namespace ruv
