// DecoderState: the whole state of one decoder, at the start of the host's workspace.
#pragma once

#include <array>
#include <cstdint>

#include "frame/excitation.h"
#include "frame/frame_params.h"
#include "frame/lpc_synthesis.h"
#include "frame/lsp_to_lpc.h"
#include "resample/resampler_state.h"

namespace ruv {

inline constexpr uint32_t kValidMarker = 0x8000;
inline constexpr uint32_t kInputBufferBytes = 252;
inline constexpr uint32_t kFlag8Bit = 0x2000;

struct DecoderState {
  uint32_t marker;      // kValidMarker while the decoder is valid
  uint32_t flags;       // bit kFlag8Bit: 8-bit output
  uint32_t codingMode;  // 0, 1 or 2; a larger value makes every block fail
  uint32_t rateOption;  // 0, 4 or 5
  std::array<uint8_t, kInputBufferBytes> inputBuffer;
  LspInterpTable lspInterp;  // -cos of interpolated LSPs, Q22
  FrameParams frameParams;
  ExcitationHistory excitationHistory;
  LspIndices lspIndex;
  std::array<int32_t, kFrameLength> frameBuffer;
  SynthesisMemory synthesisMemory;
  LspIndices prevLspIndex;
  uint32_t prevLagCode;
  uint32_t ditherState;  // low 16 bits: the 8-bit output's dither register
  ResamplerState* resampler;
};

inline constexpr uint32_t kDecoderStateBytes = 25404;
inline constexpr uint32_t kWorkspaceCeiling = 65520;
static_assert(sizeof(DecoderState) <= kDecoderStateBytes);
static_assert(kDecoderStateBytes % alignof(ResamplerState) == 0);

}  // namespace ruv
