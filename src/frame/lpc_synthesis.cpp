// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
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

// One output: the rounded excitation minus the feedback in wrapping 32-bit
// arithmetic, rounded by 12 bits, clamped to 16 bits.
inline int32_t OutputSample(int32_t roundedExcitation, uint32_t feedback) {
  const auto acc = static_cast<int32_t>(static_cast<uint32_t>(roundedExcitation) - feedback);
  const int32_t w = ShiftRightRound32(acc, 12);
  return ClampTo(w, -32768, 32767);
}

// The reference: one output at a time over a line of past outputs in memory.
void ReferenceRun(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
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
    const int32_t y = OutputSample(samples[n], FeedbackScalar(reversed, &line[n]));
    line[kLpcOrder + n] = static_cast<int16_t>(y);
    samples[n] = y;
  }
  for (int j = 0; j < kLpcOrder; ++j) memory[j] = line[kLpcOrder - 1 + count - j];
}

// --- The fast path ----------------------------------------------------------
//
// The recursion's latency is what bounds the filter: each output waits for the
// one before it. The fast path keeps past outputs in registers (a memory round
// trip per output stalls on store forwarding) and takes the clamp out of the
// loop-carried chain by speculating that no output saturates, which real
// speech almost never does. An output in the 16-bit range means its wrapped
// accumulator was the true one and the clamp was a no-op, so when every output
// of a run is in range the run is exact; otherwise the run is filtered again
// with the clamp. What is left on the chain is one multiply, one subtraction
// and one shift per output.

// The run's rounded excitation plus the rounding half of the 12-bit shift, so
// that y = (base - feedback) >> 12 in wrapping 32-bit arithmetic. If adding the
// half wraps, the output lands far outside the 16-bit range and the run is
// redone exactly.
using RunBase = std::array<uint32_t, kMaxSamples>;

void RoundExcitation(std::span<const int32_t> samples, RunBase& base) {
  for (size_t n = 0; n < samples.size(); ++n) {
    base[n] = static_cast<uint32_t>(ShiftRightRound32(samples[n], 2)) + 2048u;
  }
}

inline uint32_t Product(int32_t a, int32_t y) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(y); }

// Keeps the compiler from reassociating the feedback sum: the products of the
// older outputs are summed first, and only the newest product is subtracted
// after this point, so the chain from one output to the next stays short.
inline uint32_t SettledPart(uint32_t partial) {
  __asm__("" : "+r"(partial));
  return partial;
}

// Offset of an output from the 16-bit range's floor; above 65535 when outside it.
inline uint32_t RangeBits(int32_t y) { return static_cast<uint32_t>(y) + 32768u; }

// Outputs into `samples` with all ten past outputs in locals; returns false if
// an output left the 16-bit range (the outputs are then not the filter's). With
// kClamp the outputs are clamped as they are fed back, which is always exact.
template <bool kClamp>
bool RegisterRun(const LpcSet& coefficients, const SynthesisMemory& memory, const RunBase& base,
                 std::span<int32_t> samples) {
  // Copies, since stores to `samples` could otherwise alias them.
  const LpcSet a = coefficients;
  const int32_t a1 = a[1];
  int32_t y1 = memory[0], y2 = memory[1], y3 = memory[2], y4 = memory[3], y5 = memory[4];
  int32_t y6 = memory[5], y7 = memory[6], y8 = memory[7], y9 = memory[8], y10 = memory[9];
  uint32_t range = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    // Older outputs first, so that only the product with y[n - 1] is on the chain.
    const uint32_t older = base[n] - Product(a[10], y10) - Product(a[9], y9) - Product(a[8], y8) -
                           Product(a[7], y7) - Product(a[6], y6) - Product(a[5], y5) - Product(a[4], y4) -
                           Product(a[3], y3) - Product(a[2], y2);
    const uint32_t acc = SettledPart(older) - Product(a1, y1);
    int32_t y = static_cast<int32_t>(acc) >> 12;
    if constexpr (kClamp) {
      // Undo the folded half where it wrapped, then round and clamp exactly.
      y = ClampTo(ShiftRightRound32(static_cast<int32_t>(acc - 2048u), 12), -32768, 32767);
    } else {
      range |= RangeBits(y);
    }
    samples[n] = y;
    y10 = y9, y9 = y8, y8 = y7, y7 = y6, y6 = y5, y5 = y4, y4 = y3, y3 = y2, y2 = y1, y1 = y;
  }
  return (range >> 16) == 0;
}

#if RUV_SIMD_X86
// The same speculation with the seven oldest products in a 16-bit multiply-add:
// a register holds y[n] .. y[n - 7] and yields, one output ahead of time, the
// part of the feedback of output n + 4 that comes from a_4 .. a_10. Only
// a_1 .. a_3 are multiplied in scalar registers, so the multiplier keeps pace
// with the chain. Lane sums are modulo 2^32 like the scalar ones.
inline int32_t HorizontalMaddSse2(__m128i window, __m128i coefficients) {
  return HorizontalSum32(_mm_madd_epi16(window, coefficients));
}

// Shifts `y` in as the newest 16-bit lane 0. Only its low 16 bits are kept; an
// output outside the 16-bit range fails the run's speculation anyway.
inline __m128i InsertLow16(__m128i window, int32_t y) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"  // the unoptimised intrinsic narrows to short
  return _mm_insert_epi16(window, y, 0);
#pragma GCC diagnostic pop
}

bool VectorRunSse2(const LpcSet& a, const SynthesisMemory& memory, const RunBase& base, std::span<int32_t> samples) {
  // Lanes a_4 .. a_10, 0: lane i pairs with y[n - i] for output n + 4.
  const __m128i olderCoefficients =
      _mm_setr_epi16(static_cast<int16_t>(a[4]), static_cast<int16_t>(a[5]), static_cast<int16_t>(a[6]),
                     static_cast<int16_t>(a[7]), static_cast<int16_t>(a[8]), static_cast<int16_t>(a[9]),
                     static_cast<int16_t>(a[10]), 0);
  // The memory as 16-bit lanes, newest first: y[-1] .. y[-8], then y[-9], y[-10].
  const auto* past = reinterpret_cast<const __m128i*>(memory.data());
  const __m128i newest8 = _mm_packs_epi32(_mm_loadu_si128(past), _mm_loadu_si128(past + 1));
  const __m128i oldest2 = _mm_packs_epi32(_mm_loadl_epi64(past + 2), _mm_setzero_si128());
  // Windows ending four to one outputs back give the first four outputs' parts.
  const __m128i back4 = _mm_or_si128(_mm_srli_si128(newest8, 6), _mm_slli_si128(oldest2, 10));
  const __m128i back3 = _mm_or_si128(_mm_srli_si128(newest8, 4), _mm_slli_si128(oldest2, 12));
  const __m128i back2 = _mm_or_si128(_mm_srli_si128(newest8, 2), _mm_slli_si128(oldest2, 14));
  int32_t s0 = HorizontalMaddSse2(back4, olderCoefficients);
  int32_t s1 = HorizontalMaddSse2(back3, olderCoefficients);
  int32_t s2 = HorizontalMaddSse2(back2, olderCoefficients);
  int32_t s3 = HorizontalMaddSse2(newest8, olderCoefficients);
  __m128i window = newest8;
  const int32_t a1 = a[1], a2 = a[2], a3 = a[3];
  int32_t y1 = memory[0], y2 = memory[1], y3 = memory[2];
  uint32_t range = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    const uint32_t older = base[n] - static_cast<uint32_t>(s0) - Product(a3, y3) - Product(a2, y2);
    const uint32_t acc = SettledPart(older) - Product(a1, y1);
    const int32_t y = static_cast<int32_t>(acc) >> 12;
    range |= RangeBits(y);
    samples[n] = y;
    y3 = y2, y2 = y1, y1 = y;
    window = InsertLow16(_mm_slli_si128(window, 2), y);
    s0 = s1, s1 = s2, s2 = s3, s3 = HorizontalMaddSse2(window, olderCoefficients);
  }
  return (range >> 16) == 0;
}
#endif

template <bool kVector>
void FastRun(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  RunBase base;
  RoundExcitation(samples, base);
  bool exact;
#if RUV_SIMD_X86
  if constexpr (kVector) {
    exact = VectorRunSse2(coefficients, memory, base, samples);
  } else
#endif
  {
    exact = RegisterRun<false>(coefficients, memory, base, samples);
  }
  // An output saturated: filter the run again, clamping as the outputs are fed back.
  if (!exact) RegisterRun<true>(coefficients, memory, base, samples);
  const size_t count = samples.size();
  for (int j = 0; j < kLpcOrder; ++j) memory[j] = samples[count - 1 - j];
}

template <void (*kRun)(const LpcSet&, SynthesisMemory&, std::span<int32_t>)>
void FilterInRuns(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  // Runs of up to one subframe; the clamped outputs are the ones fed back.
  for (size_t start = 0; start < samples.size(); start += kMaxSamples) {
    const size_t count = std::min<size_t>(kMaxSamples, samples.size() - start);
    kRun(coefficients, memory, samples.subspan(start, count));
  }
}

}  // namespace

void LpcSynthesis(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
#if RUV_SIMD_X86
  if (ActiveVectorPath() != VectorPath::kPortable) {
    FilterInRuns<FastRun<true>>(coefficients, memory, samples);
    return;
  }
#endif
  FilterInRuns<FastRun<false>>(coefficients, memory, samples);
}

void LpcSynthesisReference(const LpcSet& coefficients, SynthesisMemory& memory, std::span<int32_t> samples) {
  FilterInRuns<ReferenceRun>(coefficients, memory, samples);
}

}  // namespace ruv
