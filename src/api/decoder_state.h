// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// DecoderState: the whole state of one decoder, at the start of the host's workspace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/frame_state.h"
#include "resample/resampler_state.h"
#include "ruv_format.h"

namespace ruv {

inline constexpr uint32_t kValidMarker = 0x8000;
inline constexpr uint32_t kInputBufferBytes = RUV_MAX_BLOCK_INPUT_BYTES;

struct DecoderState {
  uint32_t marker;     // kValidMarker while the decoder is valid
  FrameConfig config;  // flags, coding mode, rate option
  std::array<uint8_t, kInputBufferBytes> inputBuffer;
  FrameState frame;
  ResamplerState* resampler;
};

inline constexpr uint32_t kDecoderStateBytes = 25404;
inline constexpr uint32_t kWorkspaceCeiling = 65520;
static_assert(sizeof(DecoderState) <= kDecoderStateBytes);
static_assert(kDecoderStateBytes % alignof(ResamplerState) == 0);

// The workspace layout stays fixed from release to release; these offsets pin it.
static_assert(offsetof(DecoderState, config) + offsetof(FrameConfig, flags) == 4);
static_assert(offsetof(DecoderState, config) + offsetof(FrameConfig, codingMode) == 8);
static_assert(offsetof(DecoderState, config) + offsetof(FrameConfig, rateOption) == 12);
static_assert(offsetof(DecoderState, inputBuffer) == 16);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, lspInterp) == 268);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, frameParams) == 22796);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, excitationHistory) == 23084);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, lspIndex) == 23920);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, frameBuffer) == 23960);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, synthesisMemory) == 24920);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, prevLspIndex) == 24960);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, prevLagCode) == 25000);
static_assert(offsetof(DecoderState, frame) + offsetof(FrameState, ditherState) == 25004);
static_assert(offsetof(DecoderState, resampler) == 25008);

}  // namespace ruv
