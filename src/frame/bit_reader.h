// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// BitReader: the cursor through which block headers and frames are read,
// most significant bit first. Reads never pass the bytes the block layer took:
// bits beyond them read as zeros.
#pragma once

#include <cstdint>

namespace ruv {

struct BitReader {
  const uint8_t* data;  // first byte taken for the block
  uint32_t size;        // bytes taken; nothing at or after data[size] is read
  uint32_t bytePtr;     // index of the byte that holds the next unread bit (may pass size)
  uint32_t bitPos;      // next unread bit within that byte: 7 = most significant
  uint32_t remaining;   // count of bytes not yet passed, as the frame reader keeps it
};

// A reader at bit 7 of data[0] with `size` bytes, all of them remaining.
constexpr BitReader MakeBitReader(const uint8_t* data, uint32_t size) {
  return BitReader{data, size, 0, 7, size};
}

// The byte at `index`, or 0 past the end of the taken bytes.
constexpr uint32_t ByteOrZero(const BitReader& reader, uint32_t index) {
  return index < reader.size ? reader.data[index] : 0u;
}

// The next eight bits from the reader's position, without consuming them.
constexpr uint32_t PeekByte(const BitReader& reader) {
  const uint32_t pair = (ByteOrZero(reader, reader.bytePtr) << 8) | ByteOrZero(reader, reader.bytePtr + 1);
  return (pair >> (reader.bitPos + 1)) & 0xFFu;
}

// Consumes `count` bits (any number) without touching `remaining`.
constexpr void SkipBits(BitReader& reader, uint32_t count) {
  const uint32_t offset = (7 - reader.bitPos) + count;
  reader.bytePtr += offset / 8;
  reader.bitPos = 7 - offset % 8;
}

// Reads `count` bits (0 to 24) as an unsigned number, first bit most significant,
// without touching `remaining`.
constexpr uint32_t ReadBits(BitReader& reader, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bit = (ByteOrZero(reader, reader.bytePtr) >> reader.bitPos) & 1u;
    value = (value << 1) | bit;
    SkipBits(reader, 1);
  }
  return value;
}

}  // namespace ruv
