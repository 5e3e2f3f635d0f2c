// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Fixed-point helpers of the decoder, named for their width and rounding.
// Every helper is defined for its whole input range: shifts of negative values
// are arithmetic (C++20), sums that wrap are done in unsigned arithmetic.
#pragma once

#include <cstdint>

namespace ruv {

// x / 2^s rounded, halves upward (towards plus infinity); s >= 1.
// Equals the arithmetic shift by s plus bit s - 1 of x, so it cannot overflow.
constexpr int64_t ShiftRightRound(int64_t x, int s) { return (x >> s) + ((x >> (s - 1)) & 1); }

// The same rounding shift on a 32-bit value.
constexpr int32_t ShiftRightRound32(int32_t x, int s) { return (x >> s) + ((x >> (s - 1)) & 1); }

// x / 2^s towards minus infinity.
constexpr int64_t ShiftRightFloor(int64_t x, int s) { return x >> s; }

// Saturate to [lo, hi], then narrow.
constexpr int32_t ClampTo(int64_t x, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(x < lo ? lo : (x > hi ? hi : x));
}

// The same saturation for a 32-bit value, without widening it.
constexpr int32_t ClampTo(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Saturate to the 16-bit sample range.
constexpr int32_t ClampToInt16(int64_t x) { return ClampTo(x, -32768, 32767); }

// Low 32 bits of a 64-bit value as a signed 32-bit value (two's complement).
constexpr int32_t Low32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// 32-bit sum, difference and product modulo 2^32, done in unsigned so they are defined.
constexpr int32_t WrapAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

static_assert(ShiftRightRound(-3, 1) == -1 && ShiftRightRound(3, 1) == 2);
static_assert(ShiftRightRound(1 << 13, 14) == 1 && ShiftRightRound(-(1 << 13), 14) == 0);
static_assert(ShiftRightRound32(-(1 << 13) - 1, 14) == -1 && ShiftRightRound32((1 << 13) - 1, 14) == 0);
static_assert(WrapAdd32(INT32_MAX, 1) == INT32_MIN && WrapMul32(65536, 65536) == 0);
static_assert(Low32(0x1'8000'0000LL) == INT32_MIN);

}  // namespace ruv
