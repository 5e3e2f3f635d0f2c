// Block layer: block headers, silence, and the walk over a block's frames.
#pragma once

#include <cstdint>

#include "api/decoder_state.h"
#include "frame/bit_reader.h"

namespace ruv {

inline constexpr uint32_t kInvalidBlockType = 0xFFFF;
inline constexpr uint32_t kEndOfStreamBlock = 0x8000;
inline constexpr uint32_t kSilentBlock = 8;
inline constexpr uint32_t kCountedBlock = 3;
inline constexpr uint32_t kEightFrameBlock = 1;

// Reads one block header at the reader's position; sets `frames` and returns the
// type, or kInvalidBlockType with the reader unchanged. `remaining` is untouched.
uint32_t ReadBlockHeader(BitReader& reader, uint32_t& frames);

// Bytes of the silence that replaces a silent block, by output rate and width.
uint32_t SilenceByteCount(const DecoderState& state);

// Fills `output` with that silence and returns its byte count.
uint32_t WriteSilence(const DecoderState& state, uint8_t* output);

}  // namespace ruv
