// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include "frame/excitation.h"
#include "frame/excitation_tables.h"
#include "frame/frame_parser_tables.h"
#include "vector_path_param.h"

namespace ruv {
namespace {

// Runs BuildExcitation and the fractional-delay interpolator on hand-made histories and compares
// exact integers. A history has 209 entries: 149 of past and, from entry 149, the 60 outputs of
// the newest subframe. BuildExcitation moves the past down by 60, repeats it at the pitch lag,
// scales it by a gain where 16384 is one, adds the codebook part and stores the sum in both the
// output and the history. A lag has whole samples in the upper bits and twelfths of a sample in
// the low byte.
constexpr uint32_t Lag(uint32_t integer, uint32_t twelfths = 0) { return integer * 256 + twelfths; }

FrameParams ParamsWith(uint32_t lag, int32_t pitchGain) {
  FrameParams p{};
  p.pitchLag.fill(lag);
  p.pitchGain.fill(pitchGain);
  // The parser stores a codebook code plus one, so indices run from 1 to 512 and a zero would name
  // no vector.
  p.codebookBIndex.fill(512);
  p.codebookAIndex.fill(512);
  return p;
}

std::array<int32_t, 60> Build(ExcitationHistory& history, const FrameParams& p, uint32_t mode, uint32_t s = 0) {
  std::array<int32_t, 60> out{};
  out.fill(12345);  // scratch: earlier contents must not matter
  BuildExcitation(out, history, p, s, CodingModeOf(mode));
  return out;
}

TEST(Excitation, FirstSubframeIsTheFixedVectorOfItsMode) {
  FrameParams p = ParamsWith(Lag(40), 16384);
  p.codebookBIndex[0] = 1;
  p.codebookBGain[0] = 104;
  p.codebookAIndex[0] = 1;
  p.codebookAGain[0] = -24;
  p.fixedPresent[0] = 0;
  for (uint32_t mode : {0u, 1u, 2u}) {
    // A fresh history of zeros for each mode makes the pitch part vanish, so the codebook part
    // stands alone.
    ExcitationHistory history{};
    const auto out = Build(history, p, mode);
    for (int i = 0; i < 60; ++i) {
      int32_t expected = CodebookB[1022 + i] * 104 * 2048;  // vector 1 is the last window
      if (mode == 0) expected += CodebookA[1024 + i] * -24;
      if (mode == 2) expected = 0;  // flag 0: neither codebook is read
      EXPECT_EQ(out[i], expected) << "mode " << mode << " i " << i;
      EXPECT_EQ(history[149 + i], expected);
    }
  }
}

TEST(Excitation, IntegerLagsRepeatThePast) {
  ExcitationHistory start{};
  // Distinct values show which entry was copied. With lag 20, output 0 reads entry 149 - 20 = 129
  // after the shift, which was entry 189 before it and holds 190000. Output 20 repeats that value,
  // because the lag is shorter than the subframe.
  for (int j = 0; j < 209; ++j) start[j] = 1000 * (j + 1);
  struct Case {
    uint32_t lag;
    int firstSource;  // entry (after the shift) that output 0 copies
    int period;
  };
  for (const Case c : {Case{20, 129, 20}, Case{60, 89, 60}, Case{147, 2, 147}}) {
    ExcitationHistory history = start;
    const auto out = Build(history, ParamsWith(Lag(c.lag), 16384), 1);
    FrameParams zeroFixed = ParamsWith(Lag(c.lag), 16384);
    std::array<int32_t, 60> fixed{};
    BuildFixedVector(fixed, zeroFixed, 0, CodingMode::kCodebookBOnly);
    for (int i = 0; i < 60; ++i) {
      const int32_t past = start[60 + c.firstSource + i % c.period];  // history before the shift
      EXPECT_EQ(out[i] - fixed[i], past) << "lag " << c.lag << " i " << i;
    }
  }
}

TEST(Excitation, PitchProductRoundsHalvesUpward) {
  struct Case {
    int32_t past;
    int32_t gain;
    int32_t expected;
  };
  // past * gain / 2^14 with rounding: +-2^13 -> 1 and 0; -(2^13 + 1) -> -1; 2^13 - 1 -> 0.
  const Case cases[] = {{8192, 1, 1}, {-8192, 1, 0}, {-8193, 1, -1}, {8191, 1, 0}, {5000, 0, 0}};
  for (const Case& c : cases) {
    ExcitationHistory history{};
    history.fill(c.past);
    FrameParams p = ParamsWith(Lag(60), c.gain);
    p.codebookBGain.fill(0);
    const auto out = Build(history, p, 1);
    EXPECT_EQ(out[0], c.expected) << c.past;
  }
}

// The interpolator's tests run on every vector path.
class InterpolatorTest : public VectorPathTest {};

TEST_P(InterpolatorTest, RoundsEachProductAndIgnoresTheIntegerCopy) {
  for (uint32_t twelfths : {3u, 4u, 6u, 8u, 9u}) {
    ExcitationHistory history{};
    history.fill(1);
    // At lag 33 the later outputs read entries from 149 on, so these large values would show if an
    // entry were read before it is rewritten.
    for (int j = 149; j < 209; ++j) history[j] = 777777 * j;  // overwritten by the interpolator
    InterpolateFractionalDelay(history, Lag(33, twelfths));
    const int32_t expected = twelfths == 6 ? 2 : 1;  // only the 20831 centre taps of 1/2 round up
    for (int n = 0; n < 60; ++n) EXPECT_EQ(history[149 + n], expected) << twelfths << " " << n;
  }
}

TEST(Excitation, SumsSaturateToThirtyBits) {
  for (int32_t sign : {1, -1}) {
    ExcitationHistory history{};
    history.fill(sign * ((1 << 29) - 1));
    FrameParams p = ParamsWith(Lag(40), 32621);  // gain ~2
    p.codebookBGain.fill(0);
    const auto out = Build(history, p, 1);
    // 32621 / 16384 is about 1.99, so the product passes 2^29 in size and must stop at the signed
    // 30-bit limits. The history has to hold the clamped value too, since later subframes predict
    // from it.
    const int32_t bound = sign > 0 ? (1 << 29) - 1 : -(1 << 29);
    EXPECT_EQ(out[0], bound);
    EXPECT_EQ(history[149], bound);
  }
}

// The interpolator's own sum is clamped before the gain is applied.
TEST_P(InterpolatorTest, SumsSaturateToThirtyBits) {
  ExcitationHistory history{};
  for (int j = 0; j < 149; ++j) history[j] = (j % 2 == 0 ? 1 : -1) * ((1 << 29) - 1);
  InterpolateFractionalDelay(history, Lag(20, 6));
  for (int n = 0; n < 60; ++n) {
    EXPECT_LE(history[149 + n], (1 << 29) - 1);
    EXPECT_GE(history[149 + n], -(1 << 29));
  }
}

TEST(Excitation, TablesKeepTheirShape) {
  EXPECT_EQ(InterpolationTaps[0][18], -4142);
  EXPECT_EQ(InterpolationTaps[0][19], 9803);
  EXPECT_EQ(InterpolationTaps[4][20], 9803);
  EXPECT_EQ(InterpolationTaps[2][19], 20831);
  // Fractions 3/12 and 9/12 add up to one sample, so row 4 is row 0 read backwards. The row for
  // one half is its own mirror image, which gives it two equal centre taps.
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(InterpolationTaps[4][k], InterpolationTaps[0][39 - k]);
    EXPECT_EQ(InterpolationTaps[3][k], InterpolationTaps[1][39 - k]);
    EXPECT_EQ(InterpolationTaps[2][k], InterpolationTaps[2][39 - k]);
  }
  EXPECT_EQ(FractionRow[3], 0);
  EXPECT_EQ(FractionRow[9], 4);
}

// The path and the scalar reference agree at every fractional lag, on
// full-scale, alternating and small histories.
TEST_P(InterpolatorTest, MatchesTheScalarReference) {
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  for (uint32_t code = 0; code < 188; ++code) {
    const uint32_t lag = LagTable[code];
    if ((lag & 0xFF) == 0) continue;
    for (int pattern = 0; pattern < 3; ++pattern) {
      ExcitationHistory a{};
      for (int j = 0; j < 149; ++j) {
        // The shift leaves 0 to 2^30 - 1, so subtracting 2^29 gives exactly the signed 30-bit
        // range. The small pattern drops 14 more bits, down to -32768 to 32767.
        const auto r = static_cast<int32_t>(next() >> 2) - (1 << 29);  // full 30-bit range
        a[j] = pattern == 0 ? r : pattern == 1 ? (j % 2 ? (1 << 29) - 1 : -(1 << 29)) : r >> 14;
      }
      // Both functions write their outputs into the array they read, so the copy has to be taken
      // first.
      ExcitationHistory b = a;
      InterpolateFractionalDelay(a, lag);
      InterpolateFractionalDelayReference(b, lag);
      ASSERT_EQ(a, b) << "lag code " << code << " pattern " << pattern;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, InterpolatorTest, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);

}  // namespace
}  // namespace ruv
