// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Block headers: the prefix code at the start of every block that gives the
// block's type and, through it, how many frames follow.
#pragma once

#include <array>
#include <cstdint>

#include "frame/bit_reader.h"
#include "ruv_format.h"

namespace ruv {

inline constexpr uint32_t kEightFrameBlock = RUV_BLOCK_TYPE_FRAMES8;
inline constexpr uint32_t kSilentBlock = RUV_BLOCK_TYPE_SILENT;
inline constexpr uint32_t kCountedBlock = RUV_BLOCK_TYPE_COUNTED;
inline constexpr uint32_t kEndOfStreamBlock = RUV_BLOCK_TYPE_END;
inline constexpr uint32_t kInvalidBlockType = RUV_BLOCK_TYPE_INVALID;

// A silent block's three bits after its code word carry no information.
inline constexpr uint32_t kSilentBlockPadBits = 3;
inline constexpr uint32_t kFrameCountBits = 8;

struct BlockCode {
  uint32_t type;
  uint32_t length;  // bits of the code word
  uint32_t word;    // the code word, right-aligned
};

// The block header code words, in the order they are searched; the first
// match is taken. 11111100, 11111101 and 11111110 belong to no type.
inline constexpr std::array<BlockCode, 11> BlockCodes = {{
    {kEightFrameBlock, 1, 0b0},
    {2, 2, 0b10},
    {kSilentBlock, 3, 0b110},
    {0x300, 5, 0b11100},
    {0x400, 5, 0b11101},
    {0x200, 5, 0b11110},
    {0x100, 8, 0b11111000},
    {kEndOfStreamBlock, 8, 0b11111001},
    {kCountedBlock, 8, 0b11111010},
    {4, 8, 0b11111011},
    {0x500, 8, 0b11111111},
}};

// The code word of `type`; the invalid type has none and gets an empty one.
constexpr BlockCode BlockCodeOf(uint32_t type) {
  for (const BlockCode& code : BlockCodes) {
    if (code.type == type) return code;
  }
  return {kInvalidBlockType, 0, 0};
}

// Bits of the header of a block of `type`: the code word and what follows it.
constexpr uint32_t BlockHeaderBits(uint32_t type) {
  const uint32_t codeBits = BlockCodeOf(type).length;
  if (type == kSilentBlock) return codeBits + kSilentBlockPadBits;
  if (type == kCountedBlock) return codeBits + kFrameCountBits;
  return codeBits;
}

static_assert(BlockCodeOf(kEndOfStreamBlock).word == RUV_BLOCK_END_BYTE);
static_assert(BlockCodeOf(kCountedBlock).word == RUV_BLOCK_COUNTED_LEAD_BYTE);
static_assert(BlockHeaderBits(kEightFrameBlock) == RUV_BLOCK_HEADER_BITS_FRAMES8);
static_assert(BlockHeaderBits(kSilentBlock) == RUV_BLOCK_HEADER_BITS_SILENT);
static_assert(BlockHeaderBits(kCountedBlock) == RUV_BLOCK_HEADER_BITS_COUNTED);

// Reads one block header at the reader's position; sets `frames` and returns the
// type, or kInvalidBlockType with the reader unchanged. `remaining` is untouched.
uint32_t ReadBlockHeader(BitReader& reader, uint32_t& frames);

}  // namespace ruv
