// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Framing: where a stream's header ends, where each block ends, how long each
// frame is. Plain functions over a span of bytes; they read nothing outside
// it, allocate nothing and accept any bytes at all. Block types come from the
// decoder library's block query, frame lengths from the public format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ruv.h"

namespace ruvfile {

using Bytes = std::span<const uint8_t>;

enum class HeaderCheck { kOk, kTooShort, kBadLead, kBadRate, kBadVersion };

// The 19-byte header's nine big-endian fields; filled whenever 19 bytes are there.
struct StreamHeader {
  HeaderCheck check = HeaderCheck::kTooShort;
  uint32_t sampleRate = 0;
  uint32_t version = 0;
  std::array<uint32_t, 7> extra{};
};
[[nodiscard]] StreamHeader ReadStreamHeader(Bytes stream);

// The coding mode in the encoder's header tag, or -1.
[[nodiscard]] int32_t TaggedMode(const StreamHeader& header);

// Whether `bytes` open like a stream: the lead byte, then (as far as they are
// there) the rate 8000 and version 1.
[[nodiscard]] bool LooksLikeStream(Bytes bytes);

// A block found `offset` bytes into a span.
struct BlockSpan {
  size_t offset = 0;
  uint32_t type = RUV_BLOCK_TYPE_INVALID;
  uint32_t headerBits = 0;      // bits before the first frame; a frameless block's whole byte
  uint32_t frames = 0;          // frames the header announces
  uint32_t completeFrames = 0;  // frames whose bits all lie inside the span
  uint64_t bits = 0;            // its header's and complete frames' bits, without the padding
  size_t bytes = 0;             // bytes it occupies; for a truncated block, those present
  bool truncated = false;       // the span ends before the block does
};

// Bits of the frame `bitOffset` bits into `bytes` in `mode` (0 when a mode-2
// frame's flags lie past the end).
[[nodiscard]] uint32_t FrameBitsAt(Bytes bytes, uint64_t bitOffset, uint32_t mode);

// Reads the block at `offset`. An invalid code word: type invalid, one byte.
// An offset at or past the end: a truncated block of no bytes.
[[nodiscard]] BlockSpan ReadBlockAt(Bytes bytes, size_t offset, uint32_t mode);

// Bit `bit` of `bytes`, most significant first; callers keep it in range.
inline uint32_t BitAt(Bytes bytes, uint64_t bit) {
  return (bytes[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1u;
}

// `count` (at most 32) bits from `bit` on, the first one most significant.
inline uint32_t BitsAt(Bytes bytes, uint64_t bit, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value = (value << 1) | BitAt(bytes, bit + i);
  return value;
}

// Output samples of the first `frames` decoded frames at `rate`: 240 per
// frame at 8000 Hz; the resampler's ceil((441 * 240 * F + 1) / L) - 1 with
// L = 160 at 22050 Hz and 320 at 11025 Hz.
constexpr uint64_t SamplesAfterFrames(uint32_t rate, uint64_t frames) {
  if (rate == 8000) return uint64_t{RUV_FRAME_SAMPLES} * frames;
  const uint64_t step = rate == 22050 ? 160 : 320;
  return (441 * uint64_t{RUV_FRAME_SAMPLES} * frames + step) / step - 1;
}
static_assert(SamplesAfterFrames(22050, 8) - SamplesAfterFrames(22050, 0) == 5292);

// Samples of a silent block written as silence, at `rate`.
constexpr uint32_t SilenceSamples(uint32_t rate) { return RUV_FRAMES_PER_BLOCK * RUV_FRAME_MS * rate / 1000; }

}  // namespace ruvfile
