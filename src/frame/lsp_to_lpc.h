// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Spectral envelope: LSP interpolation tables at creation, and per frame the
// conversion of interpolated LSPs into four LPC coefficient sets.
#pragma once

#include <array>
#include <cstdint>

#include "frame/frame_params.h"

namespace ruv {

inline constexpr int kLspInterpTableEntries = 5632;

// LSP indices of a freshly created decoder, which its first frame interpolates
// from: 250, 400, 705, 1080, 1510, 1830, 2300, 2650, 3100 and 3490 Hz.
inline constexpr LspIndices kInitialLspIndex = {3, 6, 6, 6, 7, 3, 4, 3, 3, 4};
using LspInterpTable = std::array<int32_t, kLspInterpTableEntries>;

// Offset of LSP j's sub-table in the interpolation table (order 0,2,4,6,8,1,3,5,7,9).
uint32_t LspInterpOffset(int lsp);

// Fills the table with -cos of every interpolated LSP frequency, Q22: for LSP j
// with N entries, value (cur * N + prev) * 4 + k at LspInterpOffset(j).
void BuildLspInterpTables(LspInterpTable& lspInterp);

// Fills the table as a decoder's creation does: a copy of LspInterpValues, or
// BuildLspInterpTables in a build with RUV_COMPUTE_TABLES; the same values.
void InitLspInterpTables(LspInterpTable& lspInterp);

// Writes the four subframes' LPC sets (Q12, a_0 = 4096) interpolated from
// `previous` towards `current`, then copies `current` into `previous`.
void LspToLpc(const LspIndices& current, LspIndices& previous, const LspInterpTable& table,
              LpcSets& lpc);

}  // namespace ruv
