#include "frame/lpc_synthesis.h"

#include "fixed/fixed_math.h"

namespace ruv {
namespace {

constexpr int kMaxSamples = kSubframeLength;

// One output sample: excitation (Q14 of an output step) rounded by 2 bits, the
// feedback subtracted in wrapping 32-bit arithmetic, rounded by 12 bits, clamped.
// `past` points at the newest of the ten previous outputs.
inline int32_t FilterSample(int32_t x, const std::array<uint32_t, kLpcOrder>& a, const int32_t* past) {
  uint32_t acc = static_cast<uint32_t>(ShiftRightRound32(x, 2));
#pragma GCC unroll 10
  for (int k = 0; k < kLpcOrder; ++k) acc -= a[k] * static_cast<uint32_t>(past[-k]);
  return ClampToInt16(ShiftRightRound32(static_cast<int32_t>(acc), 12));
}

void FilterRun(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  // The memory holds the last ten outputs newest first; the filter runs over a
  // local line of them, oldest first, followed by this run's outputs.
  std::array<uint32_t, kLpcOrder> a;  // a_1 .. a_10, unsigned for the wrapping products
  for (int k = 0; k < kLpcOrder; ++k) a[k] = static_cast<uint32_t>(coefficients[k + 1]);
  std::array<int32_t, kLpcOrder + kMaxSamples> line;
  for (int j = 0; j < kLpcOrder; ++j) line[j] = memory[kLpcOrder - 1 - j];
  const size_t count = samples.size();
  for (size_t n = 0; n < count; ++n) {
    const int32_t y = FilterSample(samples[n], a, &line[kLpcOrder - 1 + n]);
    line[kLpcOrder + n] = y;
    samples[n] = y;
  }
  for (int j = 0; j < kLpcOrder; ++j) memory[j] = line[kLpcOrder - 1 + count - j];
}

}  // namespace

void LpcSynthesis(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  // Runs of up to one subframe; the clamped outputs are the ones fed back.
  for (size_t start = 0; start < samples.size(); start += kMaxSamples) {
    const size_t count = std::min<size_t>(kMaxSamples, samples.size() - start);
    FilterRun(coefficients, memory, samples.subspan(start, count));
  }
}

}  // namespace ruv
