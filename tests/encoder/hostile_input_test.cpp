// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Inputs far from speech encode without failing, and their streams decode to
// exactly what the encoder reconstructed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "library_decode.h"
#include "ruv_encoder/quality_metrics.h"

namespace ruv::encoder::testing {
namespace {

// Builds extreme signals and runs each through the encoder in modes 0, 1 and 2, then decodes the
// stream through the library and compares it with the encoder's own reconstruction sample by
// sample. Each table row pairs a name with a generator that is called when its test runs. The
// suite crosses the rows with the modes, giving 30 tests.
struct HostileInput {
  const char* name;
  std::function<std::vector<int16_t>()> make;
  // Largest magnitude the reconstruction may reach, or 0 for no limit.
  int maxOutput = 0;
};

// Calls sample in ascending index order, which keeps a generator with state, such as WhiteNoise's,
// repeatable.
std::vector<int16_t> Repeat(size_t n, const std::function<int16_t(size_t)>& sample) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = sample(i);
  return x;
}

const HostileInput kInputs[] = {
    {"Silence", [] { return std::vector<int16_t>(2400, 0); }, 64},
    {"FullScaleSquare", [] { return Repeat(2400, [](size_t i) -> int16_t { return (i / 3) % 2 ? -32768 : 32767; }); }},
    {"SlowSquare", [] { return Repeat(2400, [](size_t i) -> int16_t { return (i / 40) % 2 ? -32768 : 32767; }); }},
    {"ClippedSine", [] {
       return Repeat(2400, [](size_t i) {
         // The peak of 90000 is far outside 16 bits, so the clamp must come before the cast, which
         // is undefined for a double out of range.
         const double v = 90000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 8000.0);
         return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
       });
     }},
    {"WhiteNoise", [] {
       std::mt19937 random(7);
       std::uniform_int_distribution<int> level(-32768, 32767);
       return Repeat(2400, [&](size_t) { return static_cast<int16_t>(level(random)); });
     }},
    {"PositiveDc", [] { return std::vector<int16_t>(2400, 20000); }},
    {"NegativeFullScaleDc", [] { return std::vector<int16_t>(2400, -32768); }},
    {"SingleImpulse", [] {
       std::vector<int16_t> x(2400, 0);
       // Sample 500 lies 20 samples into the third 240-sample frame, so the impulse follows two
       // frames of zeros.
       x[500] = 32767;
       return x;
     }},
    {"OneSample", [] { return std::vector<int16_t>{12345}; }},
    {"Empty", [] { return std::vector<int16_t>{}; }},
};

class Hostile : public ::testing::TestWithParam<std::tuple<HostileInput, uint32_t>> {};

TEST_P(Hostile, EncodesAndDecodesAsReconstructed) {
  const auto& [input, mode] = GetParam();
  const std::vector<int16_t> pcm = input.make();
  EncodedStream stream;
  ASSERT_TRUE(Encode(pcm, {.codingMode = mode}, stream).ok());
  // A partial frame counts as a whole one: 2400 samples give 10 frames, one sample gives 1 and
  // none gives 0.
  EXPECT_EQ(stream.frames, (pcm.size() + 239) / 240);
  // Holds for the Empty input too, whose stream must still have bytes although it has no frames.
  EXPECT_EQ(stream.bytes.back(), 0xF9);
  const std::optional<std::vector<int16_t>> decoded = DecodeWithLibrary(stream, 1);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, stream.reconstruction);
  if (input.maxOutput > 0) {
    for (int16_t x : stream.reconstruction) ASSERT_LE(std::abs(x), input.maxOutput);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Hostile, ::testing::Combine(::testing::ValuesIn(kInputs), ::testing::Values(0u, 1u, 2u)),
    [](const auto& p) {
      // Test names must be unique and made of letters, digits and underscores, as in Empty_mode2.
      return std::string(std::get<0>(p.param).name) + "_mode" + std::to_string(std::get<1>(p.param));
    });

}  // namespace
}  // namespace ruv::encoder::testing
