// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// PCM output: 16-bit little-endian samples, and their narrowing to dithered 8-bit.
#pragma once

#include <cstdint>
#include <span>

namespace ruv {

// Writes the values (each within -32768..32767) as 16-bit little-endian samples.
void CopyFrameTo16Bit(uint8_t* output, std::span<const int32_t> frame);

// Narrows `count` 16-bit little-endian samples at `source` to unsigned bytes at
// `destination` (which may equal source), adding 0..15/16 of an output step of
// dither from the 16-bit register `ditherState`, stepped once per sample.
// Runs on the vector path in use (vector_path.h).
void ConvertTo8Bit(uint32_t& ditherState, const uint8_t* source, uint8_t* destination, uint32_t count);

// The scalar code that the vector path must match, bit for bit.
void ConvertTo8BitReference(uint32_t& ditherState, const uint8_t* source, uint8_t* destination, uint32_t count);

// One step of the dither register (Galois form of x^16 + x^15 + x^13 + x^4 + 1).
constexpr uint32_t StepDither(uint32_t r) {
  const uint32_t top = (r >> 15) & 1u;
  r = (r << 1) & 0xFFFFu;
  return top ? r ^ 0xA011u : r;
}

}  // namespace ruv
