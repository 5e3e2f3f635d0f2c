// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The frame pipeline's records: the options it decodes with and the state it
// carries from frame to frame. A decoder holds both inside its workspace.
#pragma once

#include <array>
#include <cstdint>

#include "frame/coding_mode.h"
#include "frame/excitation.h"
#include "frame/frame_params.h"
#include "frame/lpc_synthesis.h"
#include "frame/lsp_to_lpc.h"
#include "resample/rate_option.h"
#include "ruv_format.h"

namespace ruv {

inline constexpr uint32_t kFlag8Bit = RUV_FLAG_8BIT;

// The options a decoder was created with, as the host gave them.
struct FrameConfig {
  uint32_t flags;          // bit kFlag8Bit: 8-bit output
  uint32_t codingMode;     // 0, 1 or 2; a larger value makes every block fail
  RateOption rateOption;

  bool Writes8Bit() const { return (flags & kFlag8Bit) != 0; }
  // Only once the value is known to name a mode.
  CodingMode Mode() const { return static_cast<CodingMode>(codingMode); }
};

// Everything the frame pipeline carries from one frame to the next, and its scratch.
struct FrameState {
  LspInterpTable lspInterp;  // -cos of interpolated LSPs, Q22; built once at creation
  FrameParams frameParams;
  ExcitationHistory excitationHistory;
  LspIndices lspIndex;
  std::array<int32_t, kFrameLength> frameBuffer;
  SynthesisMemory synthesisMemory;
  LspIndices prevLspIndex;
  uint32_t prevLagCode;
  uint32_t ditherState;  // low 16 bits: the 8-bit output's dither register
};

// Makes `state` a fresh decoder's frame state, whatever it held: every byte
// zero but the interpolation table, the initial LSP indices and the dither
// register.
void InitFrameState(FrameState& state);

}  // namespace ruv
