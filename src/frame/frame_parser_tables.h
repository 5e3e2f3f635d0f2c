// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Tables of the frame parser: field widths and the dequantisation tables.
#pragma once

#include <array>
#include <cstdint>

namespace ruv {

// Pitch lags: integer part * 256 + fraction in twelfths (0, 3, 4, 6, 8, 9),
// lags 20 .. 147, strictly increasing with the code.
extern const std::array<uint32_t, 256> LagTable;
// Pitch gains, Q14 (16384 = 1.0), strictly increasing, -0.993 .. 1.991.
extern const std::array<int32_t, 32> PitchGainTable;
// Fixed-codebook gains of codebooks A and B; antisymmetric, multiples of 8.
extern const std::array<int32_t, 32> CodebookGainTable;

}  // namespace ruv
