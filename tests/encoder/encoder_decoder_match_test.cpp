// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The decoder library, driven through its C interface, plays the encoder's own
// reconstruction bit for bit: the encoder's copy of the decoder state never
// drifts from the real one.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_decode.h"
#include "ruv_encoder/quality_metrics.h"

namespace ruv::encoder::testing {
namespace {

constexpr const char* kShortSample = "front_center.wav";

class RealSpeech : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    std::optional<std::vector<int16_t>> clip = LoadSample(kShortSample);
    if (!clip) GTEST_SKIP() << "samples/" << kShortSample << " is missing";
    speech_ = std::move(*clip);
  }
  std::vector<int16_t> speech_;
};

TEST_P(RealSpeech, DecoderPlaysTheReconstruction) {
  EncodedStream stream;
  ASSERT_TRUE(Encode(speech_, {.codingMode = GetParam()}, stream).ok());
  ASSERT_EQ(stream.reconstruction.size(), (speech_.size() + 239) / 240 * 240);
  const std::optional<std::vector<int16_t>> decoded = DecodeWithLibrary(stream, 1);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, stream.reconstruction);
  // A floor far below the encoder's figures, against a search that silently breaks.
  EXPECT_GT(CompareSpeech(speech_, stream.reconstruction).segmentalSnrDb, 3.0);
}

// The searches that each complexity leaves out or shortens still yield codes
// that the decoder plays as the encoder's reconstruction, at the same frame
// count, and speech (the floor as above).
TEST_P(RealSpeech, EveryComplexityStaysInStepWithTheDecoder) {
  for (int complexity : {0, 1, 3, 5, 8}) {
    EncodedStream stream;
    ASSERT_TRUE(Encode(speech_, {.codingMode = GetParam(), .complexity = complexity}, stream).ok());
    ASSERT_EQ(stream.reconstruction.size(), (speech_.size() + 239) / 240 * 240) << "complexity " << complexity;
    const std::optional<std::vector<int16_t>> decoded = DecodeWithLibrary(stream, 1);
    ASSERT_TRUE(decoded.has_value()) << "complexity " << complexity;
    EXPECT_EQ(*decoded, stream.reconstruction) << "complexity " << complexity;
    EXPECT_GT(CompareSpeech(speech_, stream.reconstruction).segmentalSnrDb, 3.0) << "complexity " << complexity;
  }
}

TEST_P(RealSpeech, SilentBlocksKeepEncoderAndPlayerInStep) {
  // Speech, half a second of silence, a little speech again: the pause holds at least
  // one eight-frame silent block.
  std::vector<int16_t> input = speech_;
  input.insert(input.end(), 4000, 0);
  input.insert(input.end(), speech_.begin(), speech_.begin() + std::min<ptrdiff_t>(2400, std::ssize(speech_)));
  EncodedStream stream;
  ASSERT_TRUE(Encode(input, {.codingMode = GetParam(), .vad = true}, stream).ok());
  EXPECT_GE(stream.silentBlocks, 1u);
  const std::optional<std::vector<int16_t>> replaced = DecodeWithLibrary(stream, 1);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(*replaced, stream.reconstruction);
  // A player that decodes the silent blocks' frames instead gets the same length.
  const std::optional<std::vector<int16_t>> decodedThrough = DecodeWithLibrary(stream, 0);
  ASSERT_TRUE(decodedThrough.has_value());
  EXPECT_EQ(decodedThrough->size(), stream.reconstruction.size());
}

INSTANTIATE_TEST_SUITE_P(CodingModes, RealSpeech, ::testing::Values(0u, 1u, 2u),
                         [](const auto& p) { return "mode" + std::to_string(p.param); });

}  // namespace
}  // namespace ruv::encoder::testing
