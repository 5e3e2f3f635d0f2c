// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Option checking, mode 2's quality knob and rate control, and what --vad's
// silent blocks cost.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_decode.h"

namespace ruv::encoder::testing {
namespace {

TEST(EncoderOptions, RejectsWhatDoesNotExist) {
  const std::vector<int16_t> pcm(480, 100);
  for (const EncoderOptions& bad : {EncoderOptions{.codingMode = 3}, EncoderOptions{.codingMode = 2, .quality = -1},
                                    EncoderOptions{.codingMode = 2, .quality = 11},
                                    EncoderOptions{.codingMode = 1, .complexity = -1},
                                    EncoderOptions{.codingMode = 0, .complexity = 11},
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

// At the lowest bit rates the fixed codebooks go to onsets first: where
// speech begins after a pause, nothing in the excitation history resembles
// it, and the adaptive vectors of the subframes after the onset can only
// repeat what the fixed codebooks put there. Voiced bursts of moderate
// level, each starting on a frame's first subframe.
TEST(EncoderOptions, OnsetsGetTheFixedCodebooksAtTheLowestRate) {
  constexpr size_t kPause = 12 * kFrameSamples;
  constexpr size_t kBurst = 10 * kFrameSamples;
  std::vector<int16_t> pcm;
  std::vector<size_t> onsetFrames;
  for (int burst = 0; burst < 4; ++burst) {
    pcm.resize(pcm.size() + kPause, 0);
    onsetFrames.push_back(pcm.size() / kFrameSamples);
    // A 160 Hz pulse train through a resonance near 700 Hz.
    double y1 = 0.0, y2 = 0.0;
    for (size_t n = 0; n < kBurst; ++n) {
      const double pulse = n % 50 == 0 ? 400.0 : 0.0;
      const double y = pulse + 1.6 * y1 - 0.88 * y2;
      y2 = y1;
      y1 = y;
      pcm.push_back(static_cast<int16_t>(std::clamp(y, -32768.0, 32767.0)));
    }
  }
  pcm.resize(pcm.size() + kPause, 0);
  Encoder encoder({.codingMode = 2, .targetBitRate = kMinTargetBitRate + 50.0});
  std::vector<EncodedFrame> frames;
  for (size_t at = 0; at + kFrameSamples <= pcm.size(); at += kFrameSamples) {
    const size_t after = std::min(pcm.size() - at - kFrameSamples, size_t{kLookaheadSamples});
    frames.push_back(encoder.EncodeFrame(std::span<const int16_t, kFrameSamples>(pcm.data() + at, kFrameSamples),
                                         std::span<const int16_t>(pcm.data() + at + kFrameSamples, after)));
  }
  for (size_t onset : onsetFrames) EXPECT_EQ(frames[onset].codes.fixedPresent[0], 1u) << "burst at frame " << onset;
}

// Silent blocks carry eight frames like any block; in mode 2 those frames go
// without fixed codebooks (86 bits each, 87 bytes a block), which saves what
// the threshold would have spent on a pause's noise. Modes 0 and 1 save
// nothing: their frames are all one size.
TEST(EncoderOptions, VadSilentBlocksKeepTheirFramesAndSaveOnlyInModeTwo) {
  const std::optional<std::vector<int16_t>> clip = LoadSample("front_center.wav");
  if (!clip) GTEST_SKIP() << "samples/front_center.wav is missing";
  // Speech, then as long a pause of noise near -65 dBFS (below --vad's -60 dBFS).
  std::vector<int16_t> signal = *clip;
  uint32_t state = 7;
  for (size_t i = 0; i < clip->size(); ++i) {
    state = state * 1664525u + 1013904223u;
    signal.push_back(static_cast<int16_t>(static_cast<int32_t>(state >> 26) - 32));
  }
  for (uint32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    EncodedStream plain, vad;
    ASSERT_TRUE(Encode(signal, {.codingMode = mode, .quality = 10}, plain).ok());
    ASSERT_TRUE(Encode(signal, {.codingMode = mode, .quality = 10, .vad = true}, vad).ok());
    ASSERT_GE(vad.silentBlocks, 4u);
    EXPECT_EQ(vad.frames, plain.frames);
    size_t silentBlocks = 0;
    for (size_t i = 0; i + 1 < vad.blockOffsets.size(); ++i) {
      if ((vad.bytes[vad.blockOffsets[i]] & 0xE0) != 0xC0) continue;  // silent blocks start with the bits 110
      ++silentBlocks;
      const size_t bytes = vad.blockOffsets[i + 1] - vad.blockOffsets[i];
      EXPECT_EQ(bytes, mode == 2 ? 87u : mode == 1 ? 139u : 195u) << "block " << i;
    }
    EXPECT_EQ(silentBlocks, vad.silentBlocks);
    if (mode == 2) {
      EXPECT_GT(vad.fixedSubframesLeftOut, 0u);
      EXPECT_LT(vad.bytes.size(), plain.bytes.size());
    } else {
      EXPECT_EQ(vad.fixedSubframesLeftOut, 0u);
      EXPECT_EQ(vad.bytes.size(), plain.bytes.size());
    }
  }
}

}  // namespace
}  // namespace ruv::encoder::testing
