// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The figures that the compare command and the quality report print.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "ruv_encoder/quality_metrics.h"

namespace ruv::encoder::testing {
namespace {

// Two seconds of a vowel-like signal at about -12 dBFS.
std::vector<int16_t> Voiced() {
  std::vector<int16_t> x(16000);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    x[i] = static_cast<int16_t>(5000.0 * std::sin(2 * std::numbers::pi * 140 * t) +
                                3000.0 * std::sin(2 * std::numbers::pi * 700 * t + 1.0));
  }
  return x;
}

struct Case {
  const char* name;
  std::function<std::vector<int16_t>(const std::vector<int16_t>&)> decode;
  int lag;
  double segmentalSnrDb;
  double snrDb;
};

const Case kCases[] = {
    {"Identical", [](const auto& r) { return r; }, 0, 35.0, 99.0},
    {"DelayedBy37", [](const auto& r) {
       std::vector<int16_t> d(37, 0);
       d.insert(d.end(), r.begin(), r.end());
       return d;
     }, 37, 35.0, 99.0},
    {"HalfAmplitude", [](const auto& r) {
       std::vector<int16_t> d(r.size());
       for (size_t i = 0; i < r.size(); ++i) d[i] = static_cast<int16_t>(r[i] / 2);
       return d;
     }, 0, 6.02, 6.02},
    {"Silence", [](const auto& r) { return std::vector<int16_t>(r.size(), 0); }, 0, 0.0, 0.0},
};

class Figures : public ::testing::TestWithParam<Case> {};

TEST_P(Figures, MatchTheConstruction) {
  const std::vector<int16_t> reference = Voiced();
  const QualityFigures q = CompareSpeech(reference, GetParam().decode(reference));
  EXPECT_EQ(q.lag, GetParam().lag);
  EXPECT_NEAR(q.segmentalSnrDb, GetParam().segmentalSnrDb, 0.05);
  EXPECT_NEAR(q.snrDb, GetParam().snrDb, 0.05);
  EXPECT_EQ(q.segments, 100u);
  EXPECT_EQ(q.keptSegments, 100u);
}

INSTANTIATE_TEST_SUITE_P(Decodings, Figures, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Figures, LogSpectralDistanceSeesSpectralChangeNotGain) {
  const std::vector<int16_t> reference = Voiced();
  EXPECT_NEAR(CompareSpeech(reference, reference).logSpectralDistanceDb, 0.0, 1e-9);
  std::vector<int16_t> half(reference.size());
  for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<int16_t>(reference[i] / 2);
  // Half the amplitude is 6 dB in every bin that stands well above the floor.
  EXPECT_NEAR(CompareSpeech(reference, half).logSpectralDistanceDb, 6.0, 1.5);
}

TEST(Figures, SegmentsBelowTheFloorAreSkippedAndClamped) {
  // Quiet first second (-60 dBFS), loud second second; at half amplitude every
  // kept segment has an SNR of 6 dB...
  std::vector<int16_t> reference = Voiced();
  for (size_t i = 0; i < 8000; ++i) reference[i] = static_cast<int16_t>(reference[i] / 200);
  std::vector<int16_t> half(reference.size());
  for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<int16_t>(reference[i] / 2);
  const QualityFigures q = CompareSpeech(reference, half);
  EXPECT_EQ(q.keptSegments, 50u);
  EXPECT_NEAR(q.segmentalSnrDb, 6.02, 0.05);
  // ...and noise far above the signal is clamped at -10 dB.
  std::vector<int16_t> loud(reference.size());
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>(i % 2 ? 30000 : -30000);
  EXPECT_NEAR(CompareSpeech(reference, loud).segmentalSnrDb, -10.0, 1e-9);
}

}  // namespace
}  // namespace ruv::encoder::testing
