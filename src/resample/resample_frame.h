// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Polyphase conversion of one 8000 Hz frame to 22050 or 11025 Hz.
#pragma once

#include <cstdint>
#include <span>

#include "resample/resampler_state.h"

namespace ruv {

// Converts the frame's 240 samples and writes 16-bit little-endian samples at
// `output` (room for 662); returns how many it wrote.
// The frame's samples must lie within -32768..32767.
uint32_t ResampleFrame(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state);

// The scalar code that the vector path must match, bit for bit.
uint32_t ResampleFrameReference(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state);

}  // namespace ruv
