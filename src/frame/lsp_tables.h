// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Scalar LSP quantiser codebooks, Q27 of the normalised frequency (2^27 = 4000 Hz).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ruv {

// LspCodebook[j]: the 8 or 16 entries of LSP j, strictly increasing.
extern const std::array<std::span<const int32_t>, 10> LspCodebook;

}  // namespace ruv
