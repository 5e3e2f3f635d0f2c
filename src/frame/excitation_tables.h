// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Tables of the excitation: the two fixed codebooks and the lag interpolator.
#pragma once

#include <array>
#include <cstdint>

namespace ruv {

// Ternary codebook B, values -1, 0, +1; vector b (1..512) starts at 2 (512 - b).
extern const std::array<int8_t, 1082> CodebookB;
// Pulse-shape codebook A; vector a (1..512) starts at 2 (513 - a).
extern const std::array<int32_t, 1084> CodebookA;
// Windowed-sinc interpolator, Q15, one row per lag fraction 1/4, 1/3, 1/2, 2/3, 3/4.
extern const std::array<std::array<int16_t, 40>, 5> InterpolationTaps;
// Row of InterpolationTaps by lag fraction in twelfths; -1 for a fraction without a row.
extern const std::array<int8_t, 12> FractionRow;

}  // namespace ruv
