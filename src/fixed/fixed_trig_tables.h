// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Tables of the integer sine and cosine.
#pragma once

#include <array>
#include <cstdint>

namespace ruv {

// CoarseCosTable[k] = floor(2^29 cos(k pi / 2046)), Q29, k = 0..1023 (entry 682
// is 268435455). Read backwards it is the sine on the same grid.
extern const std::array<int32_t, 1024> CoarseCosTable;
// FineSinTable[j] = floor(2^29 sin(j pi / (2046 * 255))), Q29, j = 0..255.
extern const std::array<int32_t, 256> FineSinTable;

}  // namespace ruv
