// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Speech samples as the encoder takes them: 16-bit, from full-scale floating
// point (1.0 = 32768), the one conversion that every front end (the ruv
// tool's audio input, the WebAssembly module) shares, so that the same
// samples give the same stream everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ruv::encoder {

// Appends x * 32768, rounded to the nearest integer (halves to even) and
// clipped to 16 bits, to `out`; NaN, which no clamp orders, is taken as silence.
void AppendSpeechFromFloat(std::span<const float> x, std::vector<int16_t>& out);

}  // namespace ruv::encoder
