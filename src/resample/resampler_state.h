// ResamplerState: the rate converter's filter bank, advance table and running
// state; it follows the DecoderState in the workspace for 22050 and 11025 Hz.
#pragma once

#include <array>
#include <cstdint>

namespace ruv {

inline constexpr int kResamplerRows = 441;  // one row per output phase of a 441-output cycle
inline constexpr int kResamplerTaps = 14;
inline constexpr int kResamplerHistory = kResamplerTaps - 1;

struct ResamplerState {
  // history (entries 0..12): the last 13 input samples of the previous frame,
  // oldest first; frameHead (entries 13..25): the first 13 samples of the frame
  // being converted. Together a run of 26 consecutive input samples.
  std::array<int32_t, 2 * kResamplerHistory> historyAndHead;
  // taps[k][p], Q15: row k serves the k-th output of every cycle; position p
  // multiplies the p-th newest of the 14 input samples under the filter.
  std::array<std::array<int32_t, kResamplerTaps>, kResamplerRows> taps;
  std::array<uint32_t, kResamplerRows> step;  // input advance (0 or 1) before row k's output
  uint32_t row;                               // row of the next output, 0..440
};

inline constexpr uint32_t kResamplerStateBytes = 26576;
static_assert(sizeof(ResamplerState) <= kResamplerStateBytes);
static_assert(alignof(ResamplerState) <= 4, "ResamplerState starts 25404 bytes into the workspace");

}  // namespace ruv
