// Frame parser: one coded frame into LSP indices and dequantised FrameParams.
#pragma once

#include <cstdint>

#include "frame/bit_reader.h"
#include "frame/frame_params.h"

namespace ruv {

// Frame lengths in bits by coding mode; mode 2 adds 28 bits per flagged subframe.
inline constexpr uint32_t kMode0FrameBits = 194;
inline constexpr uint32_t kMode1FrameBits = 138;
inline constexpr uint32_t kMode2BaseFrameBits = 86;
inline constexpr uint32_t kMode2FixedBits = 28;

// The parser's view of the decoder: what a frame writes, and the lag code that
// relative lags refer to.
struct FrameTarget {
  LspIndices& lspIndex;
  FrameParams& params;
  uint32_t& prevLagCode;
};

// Reads one frame of `codingMode` (1 or 2; any other value reads mode 0) from the
// reader, writes the fields that the frame carries, and leaves the reader at the
// first bit after the frame with `remaining` lowered by the bytes passed.
void ParseFrame(uint32_t codingMode, FrameTarget target, BitReader& reader);

// Start of the 64-entry window that a relative lag code indexes, given the
// absolute code before it.
constexpr uint32_t RelativeLagWindowStart(uint32_t absoluteCode) {
  if (absoluteCode >= 224) return 192;
  return absoluteCode > 31 ? absoluteCode - 31 : 0;
}

}  // namespace ruv
