#include "frame/lpc_synthesis.h"

#include <cstring>

#include "fixed/fixed_math.h"
#include "fixed/simd.h"
#include "fixed/vector_path.h"

namespace ruv {
namespace {

constexpr int kMaxSamples = kSubframeLength;
// a_10 .. a_1 padded to 16 lanes, so that a run of the ten previous outputs,
// oldest first, pairs up with them in memory order.
using ReversedCoefficients = std::array<int16_t, 16>;
// The ten previous outputs oldest first, then this run's outputs, then padding.
using OutputLine = std::array<int16_t, kLpcOrder + kMaxSamples + 8>;

// Sum of the ten products a_k y[n - k], modulo 2^32. Each product fits in 32
// bits (|a_k| <= 32767, |y| <= 32768); only their sum wraps.
inline uint32_t FeedbackScalar(const ReversedCoefficients& reversed, const int16_t* past) {
  uint32_t feedback = 0;
#pragma GCC unroll 10
  for (int j = 0; j < kLpcOrder; ++j) feedback += static_cast<uint32_t>(reversed[j] * past[j]);
  return feedback;
}

#if RUV_SIMD_X86
// The same sum with two 16-bit multiply-adds: pairs of products never overflow
// 32 bits (a_k is never -32768), and lane additions wrap like the scalar sum.
inline uint32_t FeedbackSse2(const ReversedCoefficients& reversed, const int16_t* past) {
  const __m128i first8 = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(past)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(reversed.data())));
  int32_t last2Past, last2Coefficients;
  std::memcpy(&last2Past, past + 8, sizeof last2Past);
  std::memcpy(&last2Coefficients, reversed.data() + 8, sizeof last2Coefficients);
  const __m128i last2 = _mm_madd_epi16(_mm_cvtsi32_si128(last2Past), _mm_cvtsi32_si128(last2Coefficients));
  return static_cast<uint32_t>(HorizontalSum32(_mm_add_epi32(first8, last2)));
}
#endif

// One output: the rounded excitation minus the feedback in wrapping 32-bit
// arithmetic, rounded by 12 bits, clamped to 16 bits.
inline int32_t OutputSample(int32_t roundedExcitation, uint32_t feedback) {
  const auto acc = static_cast<int32_t>(static_cast<uint32_t>(roundedExcitation) - feedback);
  const int32_t w = ShiftRightRound32(acc, 12);
  return ClampTo(w, -32768, 32767);
}

template <bool kUseSimd>
void FilterRun(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  ReversedCoefficients reversed{};
  for (int j = 0; j < kLpcOrder; ++j) reversed[j] = static_cast<int16_t>(coefficients[kLpcOrder - j]);
  // The memory holds the last ten outputs newest first; the filter runs over a
  // local line of them, oldest first, followed by this run's outputs.
  OutputLine line{};
  for (int j = 0; j < kLpcOrder; ++j) line[j] = static_cast<int16_t>(memory[kLpcOrder - 1 - j]);
  const size_t count = samples.size();
  // The excitation (Q14 of an output step) is first rounded by 2 bits.
  for (int32_t& x : samples) x = ShiftRightRound32(x, 2);
  for (size_t n = 0; n < count; ++n) {
    uint32_t feedback;
#if RUV_SIMD_X86
    if constexpr (kUseSimd) {
      feedback = FeedbackSse2(reversed, &line[n]);
    } else
#endif
    {
      feedback = FeedbackScalar(reversed, &line[n]);
    }
    const int32_t y = OutputSample(samples[n], feedback);
    line[kLpcOrder + n] = static_cast<int16_t>(y);
    samples[n] = y;
  }
  for (int j = 0; j < kLpcOrder; ++j) memory[j] = line[kLpcOrder - 1 + count - j];
}

template <bool kUseSimd>
void FilterInRuns(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  // Runs of up to one subframe; the clamped outputs are the ones fed back.
  for (size_t start = 0; start < samples.size(); start += kMaxSamples) {
    const size_t count = std::min<size_t>(kMaxSamples, samples.size() - start);
    FilterRun<kUseSimd>(coefficients, memory, samples.subspan(start, count));
  }
}

}  // namespace

void LpcSynthesis(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
#if RUV_SIMD_X86
  if (ActiveVectorPath() != VectorPath::kPortable) {
    FilterInRuns<true>(coefficients, memory, samples);
    return;
  }
#endif
  FilterInRuns<false>(coefficients, memory, samples);
}

void LpcSynthesisReference(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  FilterInRuns<false>(coefficients, memory, samples);
}

}  // namespace ruv
