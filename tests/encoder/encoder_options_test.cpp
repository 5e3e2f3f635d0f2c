// Option checking, and mode 2's quality knob.
#include <gtest/gtest.h>

#include "library_decode.h"

namespace ruv::encoder::testing {
namespace {

TEST(EncoderOptions, RejectsWhatDoesNotExist) {
  const std::vector<int16_t> pcm(480, 100);
  for (const EncoderOptions& bad : {EncoderOptions{.codingMode = 3}, EncoderOptions{.codingMode = 2, .quality = -1},
                                    EncoderOptions{.codingMode = 2, .quality = 11}}) {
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
  EXPECT_DOUBLE_EQ(FixedCodebookThresholdDb(0), 3.0);
  EXPECT_DOUBLE_EQ(FixedCodebookThresholdDb(10), 0.0);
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

}  // namespace
}  // namespace ruv::encoder::testing
