// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/lpc_synthesis.h"
#include "vector_path_param.h"

namespace ruv {
namespace {

// Direct-form reference: memory shifted after every sample, same roundings.
int32_t ReferenceSample(int32_t x, const LpcSet& a, std::vector<int32_t>& past) {
  uint32_t acc = static_cast<uint32_t>((x >> 2) + ((x >> 1) & 1));
  for (int k = 1; k <= 10; ++k) acc -= static_cast<uint32_t>(a[k]) * static_cast<uint32_t>(past[past.size() - k]);
  const auto s = static_cast<int32_t>(acc);
  int32_t y = (s >> 12) + ((s >> 11) & 1);
  y = std::clamp(y, -32768, 32767);
  past.push_back(y);
  return y;
}

// Every test runs on every vector path: each path speculates that no output
// saturates and must redo a run exactly where one does.
class LpcSynthesisTest : public VectorPathTest {};

TEST_P(LpcSynthesisTest, ZeroCoefficientsRoundTwiceThenClamp) {
  struct Case {
    int32_t excitation;
    int32_t output;
  };
  const Case cases[] = {{8190, 1},       {8189, 0},           {3 * 8192 - 2, 2},  // one 14-bit rounding would give 1
                        {-(8192 + 2), 0}, {-(8192 + 3), -1},   {536870911, 32767}, {-536870912, -32768}};
  for (const Case& c : cases) {
    SynthesisMemory memory{};
    std::array<int32_t, 10> samples{};
    samples.fill(c.excitation);
    LpcSynthesis(LpcSet{4096}, memory, samples);
    EXPECT_EQ(samples[0], c.output) << c.excitation;
  }
}

TEST_P(LpcSynthesisTest, AccumulatorWrapsInsteadOfSaturating) {
  LpcSet a{4096, -32767, -32767, -32767};
  SynthesisMemory memory;
  memory.fill(32767);
  std::array<int32_t, 10> samples{};
  LpcSynthesis(a, memory, samples);
  EXPECT_EQ(samples[0], -32768);  // 3 * 32767^2 passes 2^31 and wraps negative
  EXPECT_EQ(memory[0], samples[9]);
}

// An accumulator within 2048 of 2^31 rounds up to 2^19 and clamps to 32767;
// adding the rounding half in 32 bits would wrap it negative.
TEST_P(LpcSynthesisTest, AccumulatorNextToTheTopClampsUpwards) {
  const LpcSet a{4096, -32767, -32767};
  SynthesisMemory memory{};
  memory[0] = memory[1] = 32767;
  std::array<int32_t, 10> samples{};
  samples[0] = 4 * 130000;  // acc = 130000 + 2 * 32767^2 = 2^31 - 1070
  std::array<int32_t, 10> expected = samples;
  SynthesisMemory expectedMemory = memory;
  LpcSynthesisReference(a, expectedMemory, expected);
  LpcSynthesis(a, memory, samples);
  EXPECT_EQ(samples[0], 32767);
  EXPECT_EQ(samples, expected);
  EXPECT_EQ(memory, expectedMemory);
}

// Four calls of 60 with switching coefficients equal one direct-form filter over
// 240 samples, outputs and final memory alike (newest output in entry 0).
TEST_P(LpcSynthesisTest, RingMemoryMatchesDirectFormAcrossSubframes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> excitation(-(1 << 27), 1 << 27), coef(-12000, 12000);
  std::array<LpcSet, 4> sets{};
  for (auto& set : sets) {
    set[0] = 4096;
    for (int k = 1; k <= 10; ++k) set[k] = coef(rng) / (k + 1);
  }
  std::vector<int32_t> frame(240);
  for (auto& x : frame) x = excitation(rng);

  std::vector<int32_t> past(10, 0);
  std::vector<int32_t> expected;
  for (int n = 0; n < 240; ++n) expected.push_back(ReferenceSample(frame[n], sets[n / 60], past));

  SynthesisMemory memory{};
  for (int s = 0; s < 4; ++s) LpcSynthesis(sets[s], memory, std::span<int32_t>(frame.data() + 60 * s, 60));
  EXPECT_EQ(frame, expected);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(memory[j], expected[239 - j]);
}

// The path and the scalar reference agree, wrap-around and clamping included:
// one trial in four has coefficients over the whole range, half the trials
// are stable filters that never saturate (the speculative runs stand), and
// runs of 10 to 120 samples start from any memory.
TEST_P(LpcSynthesisTest, MatchesTheScalarReference) {
  std::mt19937 rng(3);
  int saturatedRuns = 0;
  for (int trial = 0; trial < 200; ++trial) {
    LpcSet a{4096};
    // Odd trials: sum |a_k| below 4096, a stable filter that the small excitation never saturates.
    const bool stable = trial % 2 == 1;
    const int32_t range = stable ? 1200 : trial % 4 == 0 ? 32767 : 9000;
    for (int k = 1; k <= 10; ++k) {
      a[k] = (static_cast<int32_t>(rng() % (2 * range + 1)) - range) / (stable ? k : 1);
    }
    SynthesisMemory m1{}, m2{};
    for (int j = 0; j < 10; ++j) m1[j] = m2[j] = static_cast<int32_t>(rng() % 65536) - 32768;
    std::vector<int32_t> x1(10 * (1 + trial % 12));
    const int excitationBits = stable ? 18 : 29;
    for (auto& x : x1) x = static_cast<int32_t>(rng() % (2u << excitationBits)) - (1 << excitationBits);
    std::vector<int32_t> x2 = x1;
    LpcSynthesis(a, m1, x1);
    LpcSynthesisReference(a, m2, x2);
    ASSERT_EQ(x1, x2) << trial;
    ASSERT_EQ(m1, m2) << trial;
    saturatedRuns += std::any_of(x2.begin(), x2.end(), [](int32_t y) { return y == 32767 || y == -32768; });
  }
  // Both kinds of run occur: speculation that stands and runs redone exactly.
  EXPECT_GT(saturatedRuns, 20);
  EXPECT_LT(saturatedRuns, 180);
}

INSTANTIATE_TEST_SUITE_P(Paths, LpcSynthesisTest, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);

}  // namespace
}  // namespace ruv
