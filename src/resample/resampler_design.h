// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Design of the polyphase resampler's filter bank and advance table.
#pragma once

#include <cstdint>

#include "resample/rate_option.h"
#include "resample/resampler_state.h"

namespace ruv {

// Output instants advance L/441 of an input sample per output.
inline constexpr uint32_t kResampleStep22050 = 160;
inline constexpr uint32_t kResampleStep11025 = 320;

// For a converted rate (22050 or 11025 Hz): fills taps and step, clears
// history and row. For 8000 Hz it touches nothing. The taps are copied from
// ResamplerPhaseTaps, or computed in a build with RUV_COMPUTE_TABLES; both
// write the same bytes.
void ResamplerDesign(RateOption rateOption, ResamplerState* state);

// The same, always computing the filter bank from its formula.
void ComputeResamplerDesign(RateOption rateOption, ResamplerState* state);

}  // namespace ruv
