// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "resample/resample_frame.h"
#include "resample/resampler_design.h"
#include "vector_path_param.h"

namespace ruv {
namespace {

// Checks the conversion of 240-sample frames to 22050 or 11025 Hz: first the tables that
// ResamplerDesign fills, then the output that ResampleFrame makes from them. Outputs cycle through
// 441 rows while the input advances by stepL / 441 samples per output, so row and phase are two
// orders of the same filters. Designed supplies a fresh state and Resample runs one frame through
// it; row and history live in that state, so successive frames must use the same object. Expected
// values come from integer formulas, literal tables and a scalar reference.
struct Option {
  RateOption rateOption;
  // Step per output in 1/441 of an input sample: 8000 * 441 / 160 = 22050 and 8000 * 441 / 320 =
  // 11025.
  uint32_t stepL;
  // The k with PhaseOfRow(k, stepL) == 0: (327 + 1) * 160 - 1 = 52479 = 119 * 441, and (163 + 1) *
  // 320 gives the same product.
  uint32_t phaseZeroRow;
};
constexpr Option k22050{RateOption::k22050, 160, 327};
constexpr Option k11025{RateOption::k11025, 320, 163};

std::unique_ptr<ResamplerState> Designed(RateOption option) {
  auto state = std::make_unique<ResamplerState>();
  std::memset(state.get(), 0x5A, sizeof(ResamplerState));  // design must not depend on old contents
  ResamplerDesign(option, state.get());
  return state;
}

// Phase of the row that serves output k: ((k + 1) L - 1) mod 441.
uint32_t PhaseOfRow(uint32_t k, uint32_t stepL) { return ((k + 1) * stepL - 1) % 441; }

// Inverse of PhaseOfRow by search. 160 and 320 share no factor with 441, so each phase below 441
// has exactly one row; 441 means none was found and must not be used as an index.
uint32_t RowOfPhase(uint32_t m, uint32_t stepL) {
  for (uint32_t k = 0; k < 441; ++k)
    if (PhaseOfRow(k, stepL) == m) return k;
  return 441;
}

// A row's coefficients by position, newest sample first.
std::array<int32_t, 14> Row(const ResamplerState& state, uint32_t row) {
  std::array<int32_t, 14> taps{};
  for (int p = 0; p < 14; ++p) taps[p] = TapAt(state, row, p);
  EXPECT_EQ(state.taps[row][14], 0);
  EXPECT_EQ(state.taps[row][15], 0);
  return taps;
}

std::vector<int16_t> Resample(ResamplerState& state, const std::array<int32_t, 240>& frame) {
  // 662 samples is the most one 22050 Hz frame gives (661 and 662 alternate); the 16 bytes beyond
  // are a guard whose 0xEE must survive.
  std::vector<uint8_t> bytes(2 * 662 + 16, 0xEE);
  const uint32_t count = ResampleFrame(frame, bytes.data(), state);
  for (size_t i = 2 * count; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE) << "wrote past its count";
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

TEST(ResamplerDesign, Option8000TouchesNothing) {
  ResamplerState state;
  std::memset(&state, 0x77, sizeof state);
  ResamplerDesign(RateOption::k8000, &state);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&state);
  for (size_t i = 0; i < sizeof state; ++i) ASSERT_EQ(bytes[i], 0x77);
}

// Creation's filter bank (copied from constant data unless the build computes
// it) writes exactly the bytes that computing it writes, from any old contents,
// and touches nothing for 8000 Hz.
TEST(ResamplerDesign, CreationEqualsTheComputedDesign) {
  for (RateOption option : {RateOption::k8000, RateOption::k22050, RateOption::k11025}) {
    // Both states start with the same fill, so a byte that only one design writes shows up unless
    // it equals the fill, and no value equals all three.
    for (int fill : {0x00, 0x5A, 0xFF}) {
      auto created = std::make_unique<ResamplerState>(), computed = std::make_unique<ResamplerState>();
      std::memset(created.get(), fill, sizeof(ResamplerState));
      std::memset(computed.get(), fill, sizeof(ResamplerState));
      ResamplerDesign(option, created.get());
      ComputeResamplerDesign(option, computed.get());
      EXPECT_EQ(std::memcmp(created.get(), computed.get(), sizeof(ResamplerState)), 0)
          << OutputSampleRate(option) << " Hz, fill " << fill;
    }
  }
}

TEST(ResamplerDesign, StepTableAndRowOrder) {
  for (const Option& o : {k22050, k11025}) {
    auto state = Designed(o.rateOption);
    uint32_t ones = 0;
    for (uint32_t k = 0; k < 441; ++k) {
      ones += state->step[k];
      // The input advances when floor(((k + 1) L - 1) / 441) passes floor((k L - 1) / 441).
      const auto floorDiv = [](int64_t a) { return a >= 0 ? a / 441 : -1; };
      // Signed, because k = 0 needs kl - 1 = -1, whose floor is -1 where plain division gives 0.
      // With L = 160, k = 0 compares 0 > -1 and steps, k = 1 compares 0 > 0 and stays, k = 2
      // compares 1 > 0 and steps.
      const int64_t kl = int64_t{k} * o.stepL;
      const uint32_t expected = floorDiv(kl + o.stepL - 1) > floorDiv(kl - 1) ? 1u : 0u;
      EXPECT_EQ(state->step[k], expected) << k;
    }
    EXPECT_EQ(ones, o.stepL);
    EXPECT_EQ(state->step[0], 1u);
    EXPECT_EQ(RowOfPhase(0, o.stepL), o.phaseZeroRow);
    EXPECT_EQ(state->row, 0u);
    for (int32_t h : state->history) EXPECT_EQ(h, 0);
  }
  const auto s4 = Designed(RateOption::k22050);
  const uint32_t prefix4[] = {1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(s4->step[k], prefix4[k]);
  const auto s5 = Designed(RateOption::k11025);
  const uint32_t prefix5[] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(s5->step[k], prefix5[k]);
  EXPECT_EQ(PhaseOfRow(2, 160), 38u);
  EXPECT_EQ(PhaseOfRow(3, 320), 397u);
}

TEST(ResamplerDesign, FilterBankIsAMirroredWindowedSinc) {
  for (const Option& o : {k22050, k11025}) {
    auto state = Designed(o.rateOption);
    const std::array<int32_t, 14> centre = {0, 0, 0, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Row(*state, o.phaseZeroRow), centre);
    int32_t largest = 0;
    for (uint32_t m = 1; m < 441; ++m) {
      const auto row = Row(*state, RowOfPhase(m, o.stepL));
      // Tap p of phase m lies p - 7 + m / 441 input samples from the centre; swapping m for 441 -
      // m and p for 13 - p only flips the sign, so a symmetric filter gives the same value.
      const auto mirror = Row(*state, RowOfPhase(441 - m, o.stepL));
      int64_t sum = 0;
      for (int p = 0; p < 14; ++p) {
        EXPECT_EQ(row[p], mirror[13 - p]) << m;
        sum += row[p];
        largest = std::max(largest, row[p]);
      }
      // Position 0 is then at least 7 - 86 / 441, about 6.8 samples, from the centre. Position 13
      // reaches the same distance at m = 355 = 441 - 86.
      if (m <= 86) {
        EXPECT_EQ(row[0], 0) << m;  // beyond the window's end
      }
      if (m >= 355) {
        EXPECT_EQ(row[13], 0) << m;
      }
      EXPECT_NEAR(static_cast<double>(sum), 32768.0, 700.0) << m;  // not normalised, but close
    }
    EXPECT_EQ(largest, Row(*state, RowOfPhase(1, o.stepL))[7]);
    EXPECT_LT(largest, 32767);
  }
  // Rows serving the same phase are the same for both options.
  const auto a = Designed(RateOption::k22050), b = Designed(RateOption::k11025);
  for (uint32_t m : {1u, 77u, 220u, 440u}) EXPECT_EQ(Row(*a, RowOfPhase(m, 160)), Row(*b, RowOfPhase(m, 320)));
}

TEST(ResampleFrame, CountsFollowTheCycleWithoutDrift) {
  for (const Option& o : {k22050, k11025}) {
    auto state = Designed(o.rateOption);
    const std::array<int32_t, 240> silence{};
    uint64_t total = 0;
    for (uint64_t frame = 1; frame <= 100; ++frame) {
      const uint32_t rowBefore = state->row;
      total += Resample(*state, silence).size();
      // Counts the n >= 1 with n L - 1 < 441 * 240 * frame. For L = 160 that totals 661 after one
      // frame and 1323 after two, so the second gives 662.
      const uint64_t expected = (441 * 240 * frame + 1 + o.stepL - 1) / o.stepL - 1;  // ceil(...) - 1
      ASSERT_EQ(total, expected) << "frame " << frame;
      // Each frame starts at the total so far modulo 441: at 22050 Hz, 661 leaves 220 and 1323
      // leaves 0.
      const uint32_t expectedRow = o.rateOption == RateOption::k22050 ? (frame % 2 == 1 ? 0u : 220u)
                                                     : std::array<uint32_t, 4>{0, 330, 220, 110}[(frame - 1) % 4];
      EXPECT_EQ(rowBefore, expectedRow) << "frame " << frame;
    }
  }
}

TEST(ResampleFrame, PhaseZeroRowCopiesTheSampleAndSilenceStaysSilent) {
  for (const Option& o : {k22050, k11025}) {
    // The centre tap is 32767 / 32768, not 1: 1000 becomes 999.97 and rounds back to 1000, while
    // full scale loses one step.
    for (const auto& [in, out] : {std::pair{1000, 1000}, std::pair{32767, 32766}, std::pair{-32768, -32767}}) {
      auto state = Designed(o.rateOption);
      std::array<int32_t, 240> frame{};
      // Output m interpolates input time ((m + 1) L - 1) / 441 - 7; the phase-0
      // output of row r lands exactly on input sample (r + 1) L / 441 - 7.
      const uint32_t m = o.phaseZeroRow;
      const uint32_t inputIndex = ((m + 1) * o.stepL - 1) / 441 - 7;
      frame[inputIndex] = in;
      const auto samples = Resample(*state, frame);
      ASSERT_GT(samples.size(), m);
      EXPECT_EQ(samples[m], out) << in;
      for (size_t i = 0; i < samples.size(); ++i) {
        // The filter reaches at most 7 input samples to either side, which is 7 * 441 / 160 = 19.3
        // outputs at 22050 Hz and half that at 11025 Hz.
        if (i + 20 < m || i > m + 20) {
          EXPECT_EQ(samples[i], 0) << i;  // a short burst only
        }
      }
    }
  }
}

TEST(ResampleFrame, ConstantInputPassesWithSmallGainErrorAndSquareWavesSaturate) {
  auto state = Designed(RateOption::k22050);
  std::array<int32_t, 240> constant;
  constant.fill(10000);
  // The history starts at zero, so the first frame holds the rise from silence; its output is
  // dropped and the second is judged.
  Resample(*state, constant);
  for (int16_t y : Resample(*state, constant)) EXPECT_NEAR(y, 10000, 250);

  auto square = Designed(RateOption::k22050);
  std::array<int32_t, 240> wave{};
  // Three samples high, three low: interpolation overshoots full scale, and the result must clamp
  // instead of wrapping.
  for (int i = 0; i < 240; ++i) wave[i] = (i / 3) % 2 == 0 ? 32767 : -32768;
  int high = 0, low = 0;
  for (int16_t y : Resample(*square, wave)) {
    high += y == 32767;
    low += y == -32768;
  }
  EXPECT_GT(high, 20);
  EXPECT_GT(low, 20);
}

// Each vector path and the scalar reference agree on full-scale noise, square
// waves and speech-like levels, frame after frame (the rows wrap within every
// 22050 Hz frame, inside a group of outputs or between groups).
class ResampleFramePaths : public VectorPathTest {};

TEST_P(ResampleFramePaths, MatchesTheScalarReference) {
  std::mt19937 rng(11);
  for (RateOption option : {RateOption::k22050, RateOption::k11025}) {
    auto fast = Designed(option), reference = Designed(option);
    for (int frame = 0; frame < 12; ++frame) {
      std::array<int32_t, 240> input{};
      for (int i = 0; i < 240; ++i) {
        const int32_t r = static_cast<int32_t>(rng() % 65536) - 32768;
        input[i] = frame % 3 == 0 ? r : frame % 3 == 1 ? ((i / 3) % 2 ? -32768 : 32767) : r / 16;
      }
      // Both buffers start as zeros and are compared whole, so bytes past the count must agree
      // too.
      std::vector<uint8_t> a(2 * 662), b(2 * 662);
      ASSERT_EQ(ResampleFrame(input, a.data(), *fast), ResampleFrameReference(input, b.data(), *reference));
      ASSERT_EQ(a, b) << OutputSampleRate(option) << " Hz, frame " << frame;
      ASSERT_EQ(fast->row, reference->row);
      ASSERT_EQ(fast->history, reference->history);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ResampleFramePaths, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);

}  // namespace
}  // namespace ruv
