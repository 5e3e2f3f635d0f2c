// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/decode_frame.h"

#include <cstddef>
#include <cstring>

#include "frame/excitation.h"
#include "frame/frame_parser.h"
#include "frame/lpc_synthesis.h"
#include "frame/lsp_to_lpc.h"
#include "frame/pcm_output.h"
#include "resample/resample_frame.h"

namespace ruv {
namespace {

// The 8-bit output's dither register starts with all sixteen bits set.
constexpr uint32_t kInitialDither = 0xFFFF;

// Writes the frame's speech as 16-bit samples, converted to the output rate;
// returns the number of samples.
uint32_t WriteFrame16Bit(RateOption rateOption, FrameState& state, ResamplerState* resampler, uint8_t* output) {
  if (!ConvertsRate(rateOption)) {
    CopyFrameTo16Bit(output, state.frameBuffer);
    return kFrameLength;
  }
  return ResampleFrame(state.frameBuffer, output, *resampler);
}

}  // namespace

void InitFrameState(FrameState& state) {
  // The table comes first and is written whole, so only the members after it
  // are cleared: clearing the table too would write its 22 KB twice.
  static_assert(offsetof(FrameState, lspInterp) == 0);
  std::memset(reinterpret_cast<uint8_t*>(&state) + sizeof(state.lspInterp), 0,
              sizeof(FrameState) - sizeof(state.lspInterp));
  InitLspInterpTables(state.lspInterp);
  state.prevLspIndex = kInitialLspIndex;
  state.ditherState = kInitialDither;
}

uint32_t DecodeFrame(const FrameConfig& config, FrameState& state, ResamplerState* resampler, BitReader& reader,
                     uint8_t* output) {
  const CodingMode mode = config.Mode();
  FrameParams& params = state.frameParams;
  ParseFrame(mode, FrameTarget{state.lspIndex, params, state.prevLagCode}, reader);
  LspToLpc(state.lspIndex, state.prevLspIndex, state.lspInterp, params.lpc);

  // Each subframe's excitation is built only after the one before has been
  // filtered, since the excitation history feeds the next pitch search.
  for (uint32_t s = 0; s < kSubframes; ++s) {
    const SubframeSamples slice(state.frameBuffer.data() + s * kSubframeLength, kSubframeLength);
    BuildExcitation(slice, state.excitationHistory, params, s, mode);
    LpcSynthesis(params.lpc[s], state.synthesisMemory, slice);
  }

  const uint32_t samples = WriteFrame16Bit(config.rateOption, state, resampler, output);
  if (!config.Writes8Bit()) return 2 * samples;
  // 8-bit output is narrowed in place from the frame's 16-bit form.
  ConvertTo8Bit(state.ditherState, output, output, samples);
  return samples;
}

}  // namespace ruv
