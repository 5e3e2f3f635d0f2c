#include "resample/resample_frame.h"

#include "fixed/fixed_math.h"

namespace ruv {
namespace {

constexpr uint32_t kInputLength = 240;
constexpr uint32_t kJoinedLength = kResamplerHistory + kInputLength;  // 253: history, then the frame

// One output from the 14 samples whose newest is `newest` (reading backwards),
// with the coefficients of one row: seven halved pair sums in 32 bits, then Q15.
int32_t FilterOutput(const int32_t* newest, const std::array<int32_t, kResamplerTaps>& taps) {
  int32_t acc = 0;
  for (int i = 0; i < kResamplerTaps; i += 2) {
    const int32_t pair = newest[-i] * taps[static_cast<size_t>(i)] + newest[-i - 1] * taps[static_cast<size_t>(i + 1)];
    acc += pair >> 1;
  }
  return ClampToInt16(ShiftRightRound32(acc, 14));
}

void Store16(uint8_t* output, uint32_t index, int32_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  output[2 * index] = static_cast<uint8_t>(bits & 0xFF);
  output[2 * index + 1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

uint32_t ResampleFrame(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
  // history followed by frameHead is a run of 26 consecutive input samples, for
  // the outputs whose spans reach back into the previous frame.
  int32_t* joined = state.historyAndHead.data();
  for (int i = 0; i < kResamplerHistory; ++i) joined[kResamplerHistory + i] = frame[static_cast<size_t>(i)];

  uint32_t position = kResamplerHistory;  // index in the joined run of the newest sample under the filter
  uint32_t row = state.row;
  uint32_t count = 0;
  auto emit = [&](const int32_t* newest) {
    Store16(output, count++, FilterOutput(newest, state.taps[row]));
    row = row + 1 == kResamplerRows ? 0 : row + 1;
    position += state.step[row];
  };

  // First pass: spans that reach back into the previous frame (positions 13..25).
  do emit(joined + position); while (position < 2 * kResamplerHistory);
  // Second pass: spans inside the frame itself, read in place (positions 26..252).
  do emit(frame.data() + (position - kResamplerHistory)); while (position < kJoinedLength);

  for (int i = 0; i < kResamplerHistory; ++i) joined[i] = frame[kInputLength - kResamplerHistory + static_cast<size_t>(i)];
  state.row = row;
  return count;
}

}  // namespace ruv
