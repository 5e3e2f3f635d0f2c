// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Option checking, and mode 2's quality knob.
#include <gtest/gtest.h>

#include "library_decode.h"

namespace ruv::encoder::testing {
namespace {

TEST(EncoderOptions, RejectsWhatDoesNotExist) {
  const std::vector<int16_t> pcm(480, 100);
  for (const EncoderOptions& bad : {EncoderOptions{.codingMode = 3}, EncoderOptions{.codingMode = 2, .quality = -1},
                                    EncoderOptions{.codingMode = 2, .quality = 11},
                                    EncoderOptions{.codingMode = 1, .targetBitRate = 4600},
                                    EncoderOptions{.codingMode = 2, .targetBitRate = 2000},
                                    EncoderOptions{.codingMode = 2, .targetBitRate = 7000},
                                    EncoderOptions{.codingMode = 2, .targetBitRate = 1e300}}) {
    EXPECT_FALSE(CheckOptions(bad).ok());
    EncodedStream untouched;
    untouched.frames = 77;
    EXPECT_FALSE(Encode(pcm, bad, untouched).ok());
    EXPECT_EQ(untouched.frames, 77u);
  }
}

TEST(EncoderOptions, HigherQualityBuysMoreFixedCodebookSubframes) {
  const std::optional<std::vector<int16_t>> clip = LoadSample("front_center.wav");
  if (!clip) GTEST_SKIP() << "samples/front_center.wav is missing";
  EXPECT_DOUBLE_EQ(FixedCodebookThresholdDb(0), 15.0);
  EXPECT_DOUBLE_EQ(FixedCodebookThresholdDb(10), -35.0);
  uint32_t previous = 0;
  double previousRate = 0.0;
  for (int quality : {0, 5, 10}) {
    EncodedStream stream;
    ASSERT_TRUE(Encode(*clip, {.codingMode = 2, .quality = quality}, stream).ok());
    EXPECT_GT(stream.fixedSubframes, previous) << "quality " << quality;
    EXPECT_GT(stream.BitRate(), previousRate);
    previous = stream.fixedSubframes;
    previousRate = stream.BitRate();
  }
}

TEST(EncoderOptions, TargetBitRateIsReachedOnAverage) {
  const std::optional<std::vector<int16_t>> clip = LoadSample("lv0880.wav");
  if (!clip) GTEST_SKIP() << "samples/lv0880.wav is missing";
  // Every step of the target buys more fixed-codebook subframes.
  uint32_t previous = 0;
  for (double target : {3000.0, 3500.0, 4000.0, 4600.0, 5000.0, 5500.0, 6200.0}) {
    EncodedStream stream;
    ASSERT_TRUE(Encode(*clip, {.codingMode = 2, .targetBitRate = target}, stream).ok());
    EXPECT_NEAR(stream.FrameBitRate(), target, 0.05 * target);
    EXPECT_GT(stream.fixedSubframes, previous) << "target " << target;
    previous = stream.fixedSubframes;
  }
}

}  // namespace
}  // namespace ruv::encoder::testing
