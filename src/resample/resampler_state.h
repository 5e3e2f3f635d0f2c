// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// ResamplerState: the rate converter's filter bank, advance table and running
// state; it follows the DecoderState in the workspace for 22050 and 11025 Hz.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ruv {

inline constexpr int kResamplerRows = 441;  // one row per output phase of a 441-output cycle
inline constexpr int kResamplerTaps = 14;
inline constexpr int kResamplerHistory = kResamplerTaps - 1;
inline constexpr int kResamplerRowStride = 16;  // taps padded with zeros for 8-lane multiply-adds

struct ResamplerState {
  // The last 13 input samples of the previous frame, oldest first.
  std::array<int32_t, kResamplerHistory> history;
  // Row k serves the k-th output of every cycle of 441 outputs. Its 14 Q15
  // coefficients (16-bit) are stored in input order, oldest sample first, so
  // that they pair with a run of input samples in memory order: entry 13 - p
  // multiplies the p-th newest sample. Entries 14 and 15 are zero.
  std::array<std::array<int16_t, kResamplerRowStride>, kResamplerRows> taps;
  std::array<uint8_t, kResamplerRows> step;  // input advance (0 or 1) before row k's output
  uint32_t row;                              // row of the next output, 0..440
};

// Coefficient of row `row` for the p-th newest of the 14 samples under the filter.
constexpr int32_t TapAt(const ResamplerState& state, uint32_t row, int p) {
  return state.taps[row][static_cast<size_t>(kResamplerTaps - 1 - p)];
}
constexpr void SetTap(ResamplerState& state, uint32_t row, int p, int32_t value) {
  state.taps[row][static_cast<size_t>(kResamplerTaps - 1 - p)] = static_cast<int16_t>(value);
}

inline constexpr uint32_t kResamplerStateBytes = 26576;
static_assert(sizeof(ResamplerState) <= kResamplerStateBytes);
static_assert(alignof(ResamplerState) <= 4, "ResamplerState starts 25404 bytes into the workspace");

}  // namespace ruv
