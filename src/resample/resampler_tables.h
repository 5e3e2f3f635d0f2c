// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The resampler's filter bank by output phase, as constant data.
#pragma once

#include <array>
#include <cstdint>

#include "resample/resampler_state.h"

namespace ruv {

// Row p holds the Q15 coefficients of an output at phase p (0..440) in the
// order of ResamplerState::taps: oldest sample first, entries 14 and 15 zero.
// The bank is the same for both converted rates; a decoder's row k is the row
// of its k-th output's phase.
extern const std::array<std::array<int16_t, kResamplerRowStride>, kResamplerRows> ResamplerPhaseTaps;

}  // namespace ruv
