// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Writing coded streams: a most-significant-bit-first bit writer, the frame
// packer of the three coding modes, block headers and the stream header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ruv_format.h"
#include "ruv_stream/frame_codes.h"

namespace ruv::stream {

inline constexpr uint32_t kStreamHeaderBytes = RUV_STREAM_HEADER_BYTES;
inline constexpr uint32_t kFramesPerBlock = RUV_FRAMES_PER_BLOCK;
inline constexpr uint32_t kMaxCountedFrames = RUV_MAX_COUNTED_FRAMES;

class BitWriter {
 public:
  // Appends the low `bits` bits of `value` (0 to 32 bits), most significant first.
  void Write(uint32_t value, uint32_t bits);
  // Pads with zero bits to the next byte boundary.
  void PadToByte();
  uint64_t BitCount() const { return bitCount_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { bitCount_ = 0; return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
};

// Packs one frame in the frame layout of `mode`. Codes are masked to their field widths.
void WriteFrame(BitWriter& writer, CodingMode mode, const FrameCodes& codes);

// The 19-byte stream header: lead byte 0xF8, rate 8000, version 1, then the
// seven extra fields, all big-endian.
std::array<uint8_t, kStreamHeaderBytes> MakeStreamHeader(const std::array<uint16_t, 7>& extra);

enum class BlockKind {
  kEightFrames,  // type 1: code 0, then eight frames
  kSilent,       // type 8: code 110 and three zero bits, then eight frames
  kCounted,      // type 3: code 11111010, an 8-bit count, then that many frames
};

// One byte-aligned block: its header and `frames` (8 for kEightFrames and
// kSilent, 0..255 for kCounted), padded with zero bits to a byte boundary.
std::vector<uint8_t> MakeBlock(BlockKind kind, CodingMode mode, std::span<const FrameCodes> frames);

// The end-of-stream block (0xF9).
inline constexpr uint8_t kEndOfStreamByte = RUV_BLOCK_END_BYTE;

}  // namespace ruv::stream
