// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/pcm_output.h"
#include "resample/resample_frame.h"
#include "resample/resampler_design.h"
#include "ruv_postfilter.h"

namespace {

constexpr size_t kFrame = RUV_POSTFILTER_FRAME_SAMPLES;

// A voiced, vowel-like signal made with integers only (so that it is the same
// everywhere): a pulse train whose period glides from 50 to 80 samples
// through two resonators, plus a little noise, with a syllable's envelope.
std::vector<int16_t> SyntheticVoice(size_t frames) {
  std::vector<int16_t> out(frames * kFrame);
  uint32_t seed = 12345;
  int64_t y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  size_t nextPulse = 0;
  for (size_t n = 0; n < out.size(); ++n) {
    seed = seed * 1664525u + 1013904223u;
    int64_t x = static_cast<int64_t>(seed >> 24) - 128;  // noise of +-128
    if (n == nextPulse) {
      x += 12000;
      nextPulse += 50 + (n / 2400) % 31;
    }
    // Resonators near 600 Hz and 1800 Hz, coefficients Q14 (poles at radius 0.95 and 0.9).
    const int64_t y = x + (y1 * 25400 - y2 * 14787) / 16384;
    y2 = y1;
    y1 = y;
    const int64_t z = y + (z1 * 5065 - z2 * 13271) / 16384;
    z2 = z1;
    z1 = z;
    const int64_t envelope = static_cast<int64_t>((n % 4800) < 4000 ? 8 : 1);
    out[n] = static_cast<int16_t>(std::clamp<int64_t>(z * envelope / 64, -32768, 32767));
  }
  return out;
}

struct Postfilter {
  explicit Postfilter(RuvPostfilterConfig config = {RUV_RATE_8000, 0})
      : workspace((RuvPostfilterWorkSpaceNeeded(&config) + 7) / 8), handle(RuvPostfilterCreate(workspace.data(), &config)) {}
  std::vector<uint64_t> workspace;
  RuvPostfilterHandle handle;

  std::vector<int16_t> Run(std::vector<int16_t> pcm) {
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) RuvPostfilterFrame(handle, pcm.data() + at);
    return pcm;
  }
};

double Energy(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  double e = 0.0;
  for (size_t n = from; n < to; ++n) e += static_cast<double>(pcm[n]) * pcm[n];
  return e;
}

// The output, bit for bit: any change to the arithmetic shows here, and a
// port (another CPU, WebAssembly, a binding) must reproduce this checksum.
TEST(PostfilterTest, OutputIsPinnedToTheBit) {
  const std::vector<int16_t> out = Postfilter().Run(SyntheticVoice(40));
  uint32_t hash = 2166136261u;  // FNV-1a over the little-endian bytes
  for (int16_t v : out) {
    for (int shift : {0, 8}) {
      hash ^= (static_cast<uint16_t>(v) >> shift) & 0xFFu;
      hash *= 16777619u;
    }
  }
  EXPECT_EQ(hash, 244239914u) << "postfilter output changed";
}

TEST(PostfilterTest, KeepsTheLoudnessAndChangesTheSound) {
  const std::vector<int16_t> in = SyntheticVoice(40);
  const std::vector<int16_t> out = Postfilter().Run(in);
  // Syllable by syllable (4800 samples), after the first.
  for (size_t from = 4800; from + 4800 <= in.size(); from += 4800) {
    const double ratioDb = 10.0 * std::log10(Energy(out, from, from + 4800) / Energy(in, from, from + 4800));
    EXPECT_LT(std::fabs(ratioDb), 1.0) << "at sample " << from;
  }
  double difference = 0.0;
  for (size_t n = 0; n < in.size(); ++n) difference += std::fabs(static_cast<double>(out[n]) - in[n]);
  EXPECT_GT(difference / static_cast<double>(in.size()), 20.0) << "the postfilter left the speech as it was";
}

TEST(PostfilterTest, SilenceStaysSilentAfterSpeech) {
  std::vector<int16_t> pcm = SyntheticVoice(10);
  pcm.resize(pcm.size() + 3 * kFrame, 0);
  const std::vector<int16_t> out = Postfilter().Run(pcm);
  for (size_t n = 10 * kFrame; n < out.size(); ++n) ASSERT_EQ(out[n], 0) << "sample " << n;
}

// Full-scale extremes run through without overflow (UBSan watches) and stay in range.
TEST(PostfilterTest, FullScaleInputsAreSafe) {
  std::vector<std::vector<int16_t>> inputs(3, std::vector<int16_t>(20 * kFrame));
  for (size_t n = 0; n < inputs[0].size(); ++n) {
    inputs[0][n] = n % 2 ? 32767 : -32768;                 // Nyquist at full scale
    inputs[1][n] = (n / 37) % 2 ? 32767 : -32768;          // a square wave
    inputs[2][n] = static_cast<int16_t>(n % 240 == 0 ? 32767 : 0);  // sparse clicks
  }
  for (const auto& in : inputs) {
    const std::vector<int16_t> out = Postfilter().Run(in);
    EXPECT_GT(Energy(out, 5 * kFrame, out.size()), 0.0);
  }
}

// The converted output is the in-place result through the decoder's own
// resampler and 8-bit dither stages.
TEST(PostfilterTest, ConvertedOutputUsesTheDecoderStages) {
  const std::vector<int16_t> in = SyntheticVoice(6);
  const std::vector<int16_t> shaped = Postfilter().Run(in);
  for (const uint32_t rate : {RUV_RATE_8000, RUV_RATE_22050, RUV_RATE_11025}) {
    for (const uint32_t eightBit : {0u, 1u}) {
      Postfilter converting({rate, eightBit});
      ASSERT_NE(converting.handle, nullptr);
      ruv::ResamplerState resampler{};
      ruv::ResamplerDesign(static_cast<ruv::RateOption>(rate), &resampler);
      uint32_t dither = 0xFFFF;
      for (size_t f = 0; f < 6; ++f) {
        std::array<uint8_t, 1324> got{};
        std::array<uint8_t, 1324> want{};
        const uint32_t bytes = RuvPostfilterFrameOutput(converting.handle, in.data() + f * kFrame, got.data());
        std::array<int32_t, kFrame> wide{};
        for (size_t n = 0; n < kFrame; ++n) wide[n] = shaped[f * kFrame + n];
        uint32_t samples = kFrame;
        if (rate == RUV_RATE_8000) {
          ruv::CopyFrameTo16Bit(want.data(), wide);
        } else {
          samples = ruv::ResampleFrame(wide, want.data(), resampler);
        }
        if (eightBit) ruv::ConvertTo8Bit(dither, want.data(), want.data(), samples);
        ASSERT_EQ(bytes, eightBit ? samples : 2 * samples);
        ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + bytes),
                  std::vector<uint8_t>(want.begin(), want.begin() + bytes))
            << "rate option " << rate << ", 8-bit " << eightBit << ", frame " << f;
      }
    }
  }
}

TEST(PostfilterTest, RefusesConfigurationsThatDoNotExist) {
  for (const RuvPostfilterConfig bad : {RuvPostfilterConfig{1, 0}, RuvPostfilterConfig{RUV_RATE_8000, 2}}) {
    EXPECT_EQ(RuvPostfilterWorkSpaceNeeded(&bad), 0u);
    std::array<uint64_t, 64> workspace{};
    EXPECT_EQ(RuvPostfilterCreate(workspace.data(), &bad), nullptr);
  }
  EXPECT_EQ(RuvPostfilterWorkSpaceNeeded(nullptr), 0u);
  const RuvPostfilterConfig plain{RUV_RATE_8000, 0};
  const RuvPostfilterConfig converted{RUV_RATE_22050, 0};
  EXPECT_GT(RuvPostfilterWorkSpaceNeeded(&converted), RuvPostfilterWorkSpaceNeeded(&plain));
}

}  // namespace
