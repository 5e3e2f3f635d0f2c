// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Coding modes: which fixed codebooks a frame carries.
#pragma once

#include <cstdint>

#include "ruv_format.h"

namespace ruv {

enum class CodingMode : uint32_t {
  kBothCodebooks = RUV_MODE_BOTH_CODEBOOKS,    // codebooks A and B in every subframe (194 bits a frame)
  kCodebookBOnly = RUV_MODE_CODEBOOK_B,        // codebook B in every subframe (138 bits)
  kChosenPerSubframe = RUV_MODE_PER_SUBFRAME,  // both or neither, by a flag per subframe (86 to 198 bits)
};

inline constexpr uint32_t kCodingModeCount = RUV_CODING_MODES;

// Whether a configured number names a coding mode (decoders refuse blocks otherwise).
constexpr bool IsCodingMode(uint32_t value) { return value < kCodingModeCount; }

// The mode numbered `value`, which must be below kCodingModeCount.
constexpr CodingMode CodingModeOf(uint32_t value) { return static_cast<CodingMode>(value); }

// Whether the frame carries codebook A (wherever it carries fixed codebooks at all).
constexpr bool CarriesCodebookA(CodingMode mode) { return mode != CodingMode::kCodebookBOnly; }

// Whether each subframe has a flag that says if it carries the fixed codebooks.
constexpr bool HasFixedFlags(CodingMode mode) { return mode == CodingMode::kChosenPerSubframe; }

}  // namespace ruv
