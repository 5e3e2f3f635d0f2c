// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Block layer: silence for silent blocks, and the walk over a block's frames.
#pragma once

#include <cstdint>

#include "api/decoder_state.h"

namespace ruv {

// Bytes of the silence that replaces a silent block, by output rate and width.
uint32_t SilenceByteCount(const FrameConfig& config);

// Fills `output` with that silence and returns its byte count.
uint32_t WriteSilence(const FrameConfig& config, uint8_t* output);

}  // namespace ruv
