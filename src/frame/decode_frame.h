// The frame pipeline: one coded frame to PCM at the host's output position.
#pragma once

#include <cstdint>

#include "api/decoder_state.h"
#include "frame/bit_reader.h"

namespace ruv {

// Decodes the frame at the reader's position and writes its PCM from `output`
// on; returns the bytes that belong to the output (8-bit output uses the area
// of the frame's 16-bit form as scratch).
uint32_t DecodeFrame(DecoderState& state, BitReader& reader, uint8_t* output);

}  // namespace ruv
