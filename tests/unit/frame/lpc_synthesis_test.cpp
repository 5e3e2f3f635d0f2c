#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/lpc_synthesis.h"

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

TEST(LpcSynthesis, ZeroCoefficientsRoundTwiceThenClamp) {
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

TEST(LpcSynthesis, AccumulatorWrapsInsteadOfSaturating) {
  LpcSet a{4096, -32767, -32767, -32767};
  SynthesisMemory memory;
  memory.fill(32767);
  std::array<int32_t, 10> samples{};
  LpcSynthesis(a, memory, samples);
  EXPECT_EQ(samples[0], -32768);  // 3 * 32767^2 passes 2^31 and wraps negative
  EXPECT_EQ(memory[0], samples[9]);
}

// Four calls of 60 with switching coefficients equal one direct-form filter over
// 240 samples, outputs and final memory alike (newest output in entry 0).
TEST(LpcSynthesis, RingMemoryMatchesDirectFormAcrossSubframes) {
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

}  // namespace
}  // namespace ruv

namespace ruv {
namespace {

// The vector path and the scalar reference agree, wrap-around and clamping included.
TEST(LpcSynthesis, VectorPathMatchesTheScalarReference) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    LpcSet a{4096};
    const int32_t range = trial % 4 == 0 ? 32767 : 9000;
    for (int k = 1; k <= 10; ++k) a[k] = static_cast<int32_t>(rng() % (2 * range + 1)) - range;
    SynthesisMemory m1{}, m2{};
    for (int j = 0; j < 10; ++j) m1[j] = m2[j] = static_cast<int32_t>(rng() % 65536) - 32768;
    std::vector<int32_t> x1(60);
    for (auto& x : x1) x = static_cast<int32_t>(rng() % (1u << 30)) - (1 << 29);
    std::vector<int32_t> x2 = x1;
    LpcSynthesis(a, m1, x1);
    LpcSynthesisReference(a, m2, x2);
    ASSERT_EQ(x1, x2) << trial;
    ASSERT_EQ(m1, m2) << trial;
  }
}

}  // namespace
}  // namespace ruv
