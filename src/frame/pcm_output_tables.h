// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Tables of the PCM output.
#pragma once

#include <array>
#include <cstdint>

namespace ruv {

// The 8-bit dither register eight steps at a time, for the vector path: row h,
// entry j is the register after j + 1 steps from h << 8. Since the register
// steps linearly and a low byte l only shifts up within eight steps, from
// h << 8 | l it is DitherSteps[h][j] ^ ((l << (j + 1)) & 0xFFFF).
extern const std::array<std::array<uint16_t, 8>, 256> DitherSteps;

}  // namespace ruv
