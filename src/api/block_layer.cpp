// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "api/block_layer.h"

#include <cstring>

namespace ruv {
namespace {

// Silence samples for the eight frames of a silent block, at the output rate:
// 1920 at 8000 Hz, 5292 at 22050 Hz, 2646 at 11025 Hz.
constexpr uint32_t SilenceSampleCount(RateOption rateOption) {
  return RUV_FRAMES_PER_BLOCK * RUV_FRAME_MS * OutputSampleRate(rateOption) / 1000;
}
static_assert(SilenceSampleCount(RateOption::k8000) == 1920 && SilenceSampleCount(RateOption::k22050) == 5292 &&
              SilenceSampleCount(RateOption::k11025) == 2646);

}  // namespace

uint32_t SilenceByteCount(const FrameConfig& config) {
  const uint32_t samples = SilenceSampleCount(config.rateOption);
  return config.Writes8Bit() ? samples : 2 * samples;
}

uint32_t WriteSilence(const FrameConfig& config, uint8_t* output) {
  const uint32_t bytes = SilenceByteCount(config);
  // 16-bit silence is all zero bytes; 8-bit silence is the unsigned mid-level.
  std::memset(output, config.Writes8Bit() ? 0x80 : 0x00, bytes);
  return bytes;
}

}  // namespace ruv
