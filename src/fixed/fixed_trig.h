// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Integer sine and cosine, used only while a decoder is built.
// Angle: unsigned Q28 radians within one turn (0 .. kFullTurnQ28).
// Result: signed Q29 (536870912 = 1.0), exact to the bit.
#pragma once

#include <cstdint>

namespace ruv {

inline constexpr uint32_t kQuarterTurnQ28 = 421657428;
inline constexpr uint32_t kHalfTurnQ28 = 2 * kQuarterTurnQ28;         // 843314856
inline constexpr uint32_t kThreeQuarterTurnQ28 = 3 * kQuarterTurnQ28; // 1264972284
inline constexpr uint32_t kFullTurnQ28 = 4 * kQuarterTurnQ28;         // 1686629712

int32_t FixedCos(uint32_t angleQ28);
int32_t FixedSin(uint32_t angleQ28);

}  // namespace ruv
