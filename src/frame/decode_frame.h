// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The frame pipeline: one coded frame to PCM at the host's output position.
#pragma once

#include <cstdint>

#include "frame/bit_reader.h"
#include "frame/frame_state.h"
#include "resample/resampler_state.h"

namespace ruv {

// Decodes the frame at the reader's position in `config`'s coding mode (one
// of the three) and writes its PCM from `output` on; returns the bytes that
// belong to the output (8-bit output uses the area of the frame's 16-bit form
// as scratch). `resampler` is used only for a converted output rate.
uint32_t DecodeFrame(const FrameConfig& config, FrameState& state, ResamplerState* resampler, BitReader& reader,
                     uint8_t* output);

}  // namespace ruv
