// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Excitation: adaptive (pitch) contribution plus the fixed codebooks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frame/coding_mode.h"
#include "frame/frame_params.h"

namespace ruv {

inline constexpr int kHistoryLength = 209;  // 149 past samples + the current subframe
inline constexpr int kHistoryCurrent = 149;  // first entry of the current subframe
inline constexpr int32_t kExcitationMax = (1 << 29) - 1;
inline constexpr int32_t kExcitationMin = -(1 << 29);

using ExcitationHistory = std::array<int32_t, kHistoryLength>;
using SubframeSamples = std::span<int32_t, kSubframeLength>;

// Builds subframe `subframe`'s excitation into `out` (Q14 of an output step) and
// appends it to the history.
void BuildExcitation(SubframeSamples out, ExcitationHistory& history, const FrameParams& params,
                     uint32_t subframe, CodingMode mode);

// Rewrites history entries 149..208 with the past excitation delayed by a lag
// with a nonzero fraction (integer part 20..79), through the 40-tap interpolator.
void InterpolateFractionalDelay(ExcitationHistory& history, uint32_t pitchLag);

// The scalar code that the vector path must match, bit for bit.
void InterpolateFractionalDelayReference(ExcitationHistory& history, uint32_t pitchLag);

// The fixed-codebook vector of one subframe (step 1 of the excitation), for the
// encoder's searches as well.
void BuildFixedVector(SubframeSamples out, const FrameParams& params, uint32_t subframe, CodingMode mode);

}  // namespace ruv
