// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Frame parser: one coded frame into LSP indices and dequantised FrameParams.
#pragma once

#include <cstdint>

#include "frame/bit_reader.h"
#include "frame/coding_mode.h"
#include "frame/frame_params.h"

namespace ruv {

// The parser's view of the decoder: what a frame writes, and the lag code that
// relative lags refer to.
struct FrameTarget {
  LspIndices& lspIndex;
  FrameParams& params;
  uint32_t& prevLagCode;
};

// Reads one frame of `mode` from the reader in the mode's frame layout,
// writes the fields that the frame carries, and leaves the reader at the
// first bit after the frame with `remaining` lowered by the bytes passed.
void ParseFrame(CodingMode mode, FrameTarget target, BitReader& reader);

// Start of the 64-entry window that a relative lag code indexes, given the
// absolute code before it.
constexpr uint32_t RelativeLagWindowStart(uint32_t absoluteCode) {
  if (absoluteCode >= 224) return 192;
  return absoluteCode > 31 ? absoluteCode - 31 : 0;
}

}  // namespace ruv
