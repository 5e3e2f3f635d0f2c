// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Scalar quantisation of the ten LSPs to the decoder's LspCodebook.
#pragma once

#include <vector>

#include "frame/frame_params.h"
#include "lsp_conversion.h"

namespace ruv::encoder {

// Smallest distance kept between neighbouring quantised LSPs. Ascending LSPs
// with a gap keep P and Q interlaced, so the decoder's filter, and every filter
// it interpolates between two such frames, stays minimum phase.
inline constexpr double kMinLspGapHz = 50.0;

// Frequency in Hz of entry `index` of LSP `lsp`'s codebook.
double LspCodebookHz(int lsp, uint32_t index);

// The indices whose frequencies are nearest to `target` under a weighted
// squared error (closely spaced LSPs, which shape formant peaks, weigh more),
// among the choices that keep the frequencies ascending by at least `minGapHz`.
// Found exactly by dynamic programming over the ten small codebooks.
LspIndices QuantiseLsp(const LspFrequencies& target, double minGapHz = kMinLspGapHz);

// The index sets one step from `indices` in one LSP whose frequencies still
// ascend by at least `minGapHz`: the alternatives a closed-loop choice tries.
std::vector<LspIndices> NeighbouringLspIndices(const LspIndices& indices, double minGapHz = kMinLspGapHz);

// The frequencies that a set of indices stands for.
LspFrequencies DequantiseLsp(const LspIndices& indices);

}  // namespace ruv::encoder
