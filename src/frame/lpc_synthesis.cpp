#include "frame/lpc_synthesis.h"

#include "fixed/fixed_math.h"

namespace ruv {
namespace {

// The memory is a ring of ten entries that is never shifted: within a group of
// ten samples, the sample at position m is written to entry 9 - m, and a_k
// reads entry (k - 1 - m) mod 10, which then holds the output k samples back.
constexpr int RingEntry(int k, int m) { return (k - 1 - m + 10) % 10; }

// One output sample: excitation (Q14 of an output step) rounded by 2 bits, the
// feedback subtracted in wrapping 32-bit arithmetic, rounded by 12 bits, clamped.
int32_t FilterSample(int32_t x, const LpcSet& a, const SynthesisMemory& memory, int m) {
  int32_t acc = ShiftRightRound32(x, 2);
  for (int k = 1; k <= kLpcOrder; ++k) acc = WrapSub32(acc, WrapMul32(a[k], memory[RingEntry(k, m)]));
  return ClampToInt16(ShiftRightRound32(acc, 12));
}

}  // namespace

void LpcSynthesis(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  for (size_t group = 0; group + kLpcOrder <= samples.size(); group += kLpcOrder) {
    for (int m = 0; m < kLpcOrder; ++m) {
      int32_t& sample = samples[group + static_cast<size_t>(m)];
      const int32_t y = FilterSample(sample, coefficients, memory, m);
      memory[9 - m] = y;
      sample = y;
    }
  }
}

}  // namespace ruv
