#include "frame/pcm_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ruv {
namespace {

// Each 16-bit sample becomes 12 bits plus 2048, dither of 0..15 is added, and
// the top 8 of the 12 bits form the byte; 4095 is the ceiling.
uint8_t NarrowWithDither(int32_t sample, uint32_t dither) {
  int32_t v = (sample >> 4) + 2048 + static_cast<int32_t>(dither);
  if (v > 4095) v = 4095;
  return static_cast<uint8_t>(v >> 4);
}

}  // namespace

void CopyFrameTo16Bit(uint8_t* output, std::span<const int32_t> frame) {
  if constexpr (std::endian::native == std::endian::little) {
    // Narrow in runs and copy, so that the narrowing vectorises.
    constexpr size_t kRun = 60;
    for (size_t start = 0; start < frame.size(); start += kRun) {
      const size_t count = std::min(kRun, frame.size() - start);
      std::array<int16_t, kRun> run;
      for (size_t i = 0; i < count; ++i) run[i] = static_cast<int16_t>(frame[start + i]);
      std::memcpy(output + 2 * start, run.data(), 2 * count);
    }
    return;
  }
  for (size_t i = 0; i < frame.size(); ++i) {
    const auto bits = static_cast<uint16_t>(frame[i]);
    output[2 * i] = static_cast<uint8_t>(bits & 0xFF);
    output[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
  }
}

void ConvertTo8Bit(uint32_t& ditherState, const uint8_t* source, uint8_t* destination, uint32_t count) {
  uint32_t r = ditherState & 0xFFFFu;
  // Sample i is read before byte i is written, and byte i lies before every
  // unread sample, so the conversion may run in place.
  for (uint32_t i = 0; i < count; ++i) {
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(source[2 * i] | (source[2 * i + 1] << 8)));
    r = StepDither(r);
    destination[i] = NarrowWithDither(sample, r & 0xFu);
  }
  ditherState = r;
}

}  // namespace ruv
