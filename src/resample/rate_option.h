// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Output-rate options: the rate a decoder's PCM is written at.
#pragma once

#include <cstdint>

#include "ruv_format.h"

namespace ruv {

enum class RateOption : uint32_t {
  k8000 = RUV_RATE_8000,    // the coded rate, no conversion
  k22050 = RUV_RATE_22050,  // converted by the polyphase resampler
  k11025 = RUV_RATE_11025,
};

// Whether a configured number names an output-rate option.
constexpr bool IsRateOption(uint32_t value) {
  return value == RUV_RATE_8000 || value == RUV_RATE_22050 || value == RUV_RATE_11025;
}

// Whether the option converts the coded 8000 Hz speech to another rate.
constexpr bool ConvertsRate(RateOption option) { return option != RateOption::k8000; }

// Output samples per second.
constexpr uint32_t OutputSampleRate(RateOption option) {
  switch (option) {
    case RateOption::k22050: return 22050;
    case RateOption::k11025: return 11025;
    case RateOption::k8000: break;
  }
  return RUV_CODED_SAMPLE_RATE;
}

}  // namespace ruv
