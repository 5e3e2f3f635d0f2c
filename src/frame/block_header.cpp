// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/block_header.h"

namespace ruv {

// Compares the next eight bits with BlockCodes in order and moves the reader only on a match;
// types without frames leave the count at 0.
uint32_t ReadBlockHeader(BitReader& reader, uint32_t& frames) {
  frames = 0;
  const uint32_t w = PeekByte(reader);
  for (const BlockCode& code : BlockCodes) {
    // For length 3 the mask is 0xE0, so 0xD5 becomes 0xC0, which equals 0b110 << 5: a silent
    // block.
    const uint32_t mask = (0xFFu << (8 - code.length)) & 0xFFu;
    if ((w & mask) != code.word << (8 - code.length)) continue;
    SkipBits(reader, code.length);
    if (code.type == kEightFrameBlock) {
      frames = RUV_FRAMES_PER_BLOCK;
    } else if (code.type == kSilentBlock) {
      frames = RUV_FRAMES_PER_BLOCK;
      SkipBits(reader, kSilentBlockPadBits);
    } else if (code.type == kCountedBlock) {
      frames = ReadBits(reader, kFrameCountBits);
    }
    return code.type;
  }
  return kInvalidBlockType;
}

}  // namespace ruv
