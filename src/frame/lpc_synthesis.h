// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// LPC synthesis filter 1/A(z), in place on a subframe.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "frame/frame_params.h"

namespace ruv {

using SynthesisMemory = std::array<int32_t, kLpcOrder>;

// Filters `samples` (excitation in, Q14 of an output step) in place into 16-bit
// speech. `memory` holds the last ten outputs, newest in entry 0, at the start
// and end of the call. samples.size() is a positive multiple of 10. Runs on
// the vector path in use (vector_path.h).
void LpcSynthesis(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples);

// The scalar code that the vector path must match, bit for bit.
void LpcSynthesisReference(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples);

}  // namespace ruv
