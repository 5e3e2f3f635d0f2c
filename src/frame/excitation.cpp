// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/excitation.h"

#include <cstring>

#include "fixed/fixed_math.h"
#include "fixed/simd.h"
#include "fixed/vector_path.h"
#include "frame/excitation_tables.h"

namespace ruv {
namespace {

constexpr int kPast = kHistoryCurrent;            // 149 past samples
constexpr int kInterpolatorTaps = 40;
constexpr int kInterpolatorCentre = 20;           // tap that falls on t - L
constexpr int32_t kCodebookBScale = 2048;         // codebook B values are +-1, scaled to Q14
constexpr uint32_t kNoFixedContribution = 0;

int32_t ClampToExcitation(int64_t x) { return ClampTo(x, kExcitationMin, kExcitationMax); }

// Codebook B: a ternary vector times its gain.
void WriteCodebookB(SubframeSamples c, uint32_t vector, int32_t gain) {
  const size_t start = 2 * (512 - static_cast<size_t>(vector));
  const int32_t scaled = gain * kCodebookBScale;
  for (int i = 0; i < kSubframeLength; ++i) c[i] = CodebookB[start + static_cast<size_t>(i)] * scaled;
}

// Codebook A: a pulse-shape vector times its gain, added on top.
void AddCodebookA(SubframeSamples c, uint32_t vector, int32_t gain) {
  const size_t start = 2 * (513 - static_cast<size_t>(vector));
  for (int i = 0; i < kSubframeLength; ++i) c[i] += CodebookA[start + static_cast<size_t>(i)] * gain;
}

// Moves the history back by one subframe, making room for the current one.
void ShiftHistory(ExcitationHistory& history) {
  std::memmove(history.data(), history.data() + kSubframeLength, kPast * sizeof(int32_t));
}

// v * g / 2^14 rounded (halves upward), for a 30-bit sample v and a Q14 gain g,
// in 32-bit arithmetic: with v = high * 2^15 + low (0 <= low < 2^15),
// v g = (2 high g) 2^14 + low g, and only low g needs rounding.
inline int32_t ScaleByPitchGain(int32_t v, int32_t gainQ14) {
  const int32_t high = v >> 15;
  const int32_t low = v & 0x7FFF;
  return 2 * high * gainQ14 + ((low * gainQ14 + (1 << 13)) >> 14);
}

// The integer-lag adaptive vector: past excitation delayed by `lag` samples; for
// lags under 60 the copy repeats the last `lag` samples.
void CopyIntegerLag(ExcitationHistory& history, int lag) {
  for (int i = 0; i < kSubframeLength; ++i) history[kPast + i] = history[kPast - lag + i];
}

// Excitation samples (30 bits) split as x = high * 2^15 + low with 0 <= low < 2^15.
// Then x * tap / 2^15 rounded is high * tap plus low * tap / 2^15 rounded: the
// rounding of each product stays exact while every product fits 32 bits, and the
// sums fit as well (the magnitudes of a row of taps add up to under 2^17).
struct SplitSamples {
  static constexpr int kCapacity = kInterpolatorCentre + 79 + kSubframeLength;  // longest fractional lag 79
  std::array<int16_t, kCapacity> high;
  std::array<int16_t, kCapacity> low;
  void Set(int index, int32_t x) {
    high[index] = static_cast<int16_t>(x >> 15);
    low[index] = static_cast<int16_t>(x & 0x7FFF);
  }
};

using InterpolatorTaps = std::array<int16_t, kInterpolatorTaps>;

const InterpolatorTaps& TapsOf(uint32_t pitchLag) {
  return InterpolationTaps[static_cast<size_t>(FractionRow[pitchLag & 0xFF])];
}

// Runs the interpolator over the subframe, `dot` forming each output's sum of
// rounded products from the split samples; every path shares this loop.
template <typename Dot>
[[gnu::always_inline]] inline void InterpolateWith(ExcitationHistory& history, uint32_t pitchLag, const Dot& dot) {
  const int lag = static_cast<int>(pitchLag >> 8);
  // Output t = 149 + n reads t - L - 20 .. t - L + 19; since L >= 20 the newest
  // read is 148 + n, so later outputs build on earlier interpolated ones. The
  // samples read are kept split, from the oldest one on, outputs appended.
  const int oldest = kPast - lag - kInterpolatorCentre;
  const int pastCount = kPast - oldest;
  SplitSamples split;
  for (int j = 0; j < pastCount; ++j) split.Set(j, history[oldest + j]);
  for (int n = 0; n < kSubframeLength; ++n) {
    const int32_t y = ClampToExcitation(dot(split, n));
    history[kPast + n] = y;
    split.Set(pastCount + n, y);
  }
}

// Sum over the 40 taps of (sample * tap / 2^15, each product rounded on its own),
// for the samples from `first` on.
struct RoundedDotQ15 {
  const InterpolatorTaps& taps;
  int32_t operator()(const SplitSamples& split, int first) const {
    const int16_t* high = split.high.data() + first;
    const int16_t* low = split.low.data() + first;
    int32_t wholeSum = 0;
    int32_t fractionSum = 0;
    for (int k = 0; k < kInterpolatorTaps; ++k) {
      wholeSum += high[k] * taps[k];
      fractionSum += (low[k] * taps[k] + (1 << 14)) >> 15;
    }
    return wholeSum + fractionSum;
  }
};

void InterpolatePortable(ExcitationHistory& history, uint32_t pitchLag) {
  InterpolateWith(history, pitchLag, RoundedDotQ15{TapsOf(pitchLag)});
}

#if RUV_SIMD_X86
// RoundedDotQ15 eight taps at a time: multiply-adds of the high halves, and of
// the low halves paired with 1 against the taps interleaved with the rounding
// half, (T0, 2^14, T1, 2^14, ...), which form low * tap + 2^14 in 32-bit lanes
// for a shift per lane.
struct RoundedDotQ15Sse2 {
  const InterpolatorTaps& taps;
  std::array<int16_t, 2 * kInterpolatorTaps> roundingTaps;

  explicit RoundedDotQ15Sse2(const InterpolatorTaps& t) : taps(t) {
    for (int k = 0; k < kInterpolatorTaps; ++k) {
      roundingTaps[2 * k] = taps[k];
      roundingTaps[2 * k + 1] = 1 << 14;
    }
  }

  int32_t operator()(const SplitSamples& split, int first) const {
    const int16_t* high = split.high.data() + first;
    const int16_t* low = split.low.data() + first;
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < kInterpolatorTaps; k += 8) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.data() + k));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k));
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + k));
      const auto* r = reinterpret_cast<const __m128i*>(roundingTaps.data() + 2 * k);
      const __m128i first4 = _mm_madd_epi16(_mm_unpacklo_epi16(l, ones), _mm_loadu_si128(r));
      const __m128i last4 = _mm_madd_epi16(_mm_unpackhi_epi16(l, ones), _mm_loadu_si128(r + 1));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(h, t));
      acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_srai_epi32(first4, 15), _mm_srai_epi32(last4, 15)));
    }
    return HorizontalSum32(acc);
  }
};

void InterpolateSse2(ExcitationHistory& history, uint32_t pitchLag) {
  InterpolateWith(history, pitchLag, RoundedDotQ15Sse2(TapsOf(pitchLag)));
}

// With SSSE3 the rounding high multiply forms (low * tap + 2^14) >> 15 for eight
// lanes at once, each product's own rounding. Those rounded products are summed
// in 16-bit lanes over the five groups of eight taps and widened once: a lane's
// sum is bounded by the magnitudes of the taps k, k + 8, ..., k + 32 (low is
// below 2^15), which stay below 2^15 in every row.
struct RoundedDotQ15Ssse3 {
  __m128i taps[5];

  RUV_TARGET_SSSE3 explicit RoundedDotQ15Ssse3(const InterpolatorTaps& t) {
    for (int g = 0; g < 5; ++g) taps[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 8 * g));
  }

  RUV_TARGET_SSSE3 int32_t operator()(const SplitSamples& split, int first) const {
    const auto* high = reinterpret_cast<const __m128i*>(split.high.data() + first);
    const auto* low = reinterpret_cast<const __m128i*>(split.low.data() + first);
    __m128i whole = _mm_setzero_si128();
    __m128i fraction = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g) {
      whole = _mm_add_epi32(whole, _mm_madd_epi16(_mm_loadu_si128(high + g), taps[g]));
      fraction = _mm_add_epi16(fraction, _mm_mulhrs_epi16(_mm_loadu_si128(low + g), taps[g]));
    }
    return HorizontalSum32(_mm_add_epi32(whole, _mm_madd_epi16(fraction, _mm_set1_epi16(1))));
  }
};

RUV_TARGET_SSSE3 void InterpolateSsse3(ExcitationHistory& history, uint32_t pitchLag) {
  InterpolateWith(history, pitchLag, RoundedDotQ15Ssse3(TapsOf(pitchLag)));
}

// The same in 16-lane groups: taps 0..15 and 16..31, then 32..39 in eight
// lanes. Folding the 16 lanes in two adds taps k and k + 8 of one 16-bit
// lane, the same sums as the SSSE3 path's lanes.
struct RoundedDotQ15Avx2 {
  __m256i taps0;
  __m256i taps16;
  __m128i taps32;

  RUV_TARGET_AVX2 explicit RoundedDotQ15Avx2(const InterpolatorTaps& t)
      : taps0(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.data()))),
        taps16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.data() + 16))),
        taps32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 32))) {}

  RUV_TARGET_AVX2 int32_t operator()(const SplitSamples& split, int first) const {
    const int16_t* high = split.high.data() + first;
    const int16_t* low = split.low.data() + first;
    const __m256i high0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
    const __m256i high16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high + 16));
    const __m256i low0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
    const __m256i low16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + 16));
    const __m256i whole = _mm256_add_epi32(_mm256_madd_epi16(high0, taps0), _mm256_madd_epi16(high16, taps16));
    const __m256i fraction = _mm256_add_epi16(_mm256_mulhrs_epi16(low0, taps0), _mm256_mulhrs_epi16(low16, taps16));
    const __m128i whole8 = _mm_add_epi32(
        _mm_add_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1)),
        _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high + 32)), taps32));
    const __m128i fraction8 = _mm_add_epi16(
        _mm_add_epi16(_mm256_castsi256_si128(fraction), _mm256_extracti128_si256(fraction, 1)),
        _mm_mulhrs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 32)), taps32));
    return HorizontalSum32(_mm_add_epi32(whole8, _mm_madd_epi16(fraction8, _mm_set1_epi16(1))));
  }
};

RUV_TARGET_AVX2 void InterpolateAvx2(ExcitationHistory& history, uint32_t pitchLag) {
  InterpolateWith(history, pitchLag, RoundedDotQ15Avx2(TapsOf(pitchLag)));
}
#endif

}  // namespace

void BuildFixedVector(SubframeSamples out, const FrameParams& params, uint32_t subframe, CodingMode mode) {
  if (HasFixedFlags(mode) && params.fixedPresent[subframe] == kNoFixedContribution) {
    for (int32_t& c : out) c = 0;
    return;
  }
  WriteCodebookB(out, params.codebookBIndex[subframe], params.codebookBGain[subframe]);
  if (CarriesCodebookA(mode)) AddCodebookA(out, params.codebookAIndex[subframe], params.codebookAGain[subframe]);
}

void InterpolateFractionalDelay(ExcitationHistory& history, uint32_t pitchLag) {
#if RUV_SIMD_X86
  switch (ActiveVectorPath()) {
    case VectorPath::kAvx2:
      InterpolateAvx2(history, pitchLag);
      return;
    case VectorPath::kSsse3:
      InterpolateSsse3(history, pitchLag);
      return;
    case VectorPath::kSse2:
      InterpolateSse2(history, pitchLag);
      return;
    case VectorPath::kPortable:
      break;
  }
#endif
  InterpolatePortable(history, pitchLag);
}

void InterpolateFractionalDelayReference(ExcitationHistory& history, uint32_t pitchLag) {
  InterpolatePortable(history, pitchLag);
}

void BuildExcitation(SubframeSamples out, ExcitationHistory& history, const FrameParams& params,
                     uint32_t subframe, CodingMode mode) {
  BuildFixedVector(out, params, subframe, mode);
  ShiftHistory(history);

  const uint32_t pitchLag = params.pitchLag[subframe];
  // With a fractional lag the interpolator reads only past and already
  // interpolated samples, so the integer copy would have no effect.
  if ((pitchLag & 0xFF) != 0) {
    InterpolateFractionalDelay(history, pitchLag);
  } else {
    CopyIntegerLag(history, static_cast<int>(pitchLag >> 8));
  }

  // Adaptive vector times the pitch gain (Q14, rounded), plus the fixed vector,
  // saturated to the 30-bit excitation range.
  // The sum stays below 1.4e9 in magnitude, so it is formed in 32 bits.
  const int32_t pitchGain = params.pitchGain[subframe];
  for (int i = 0; i < kSubframeLength; ++i) {
    const int32_t sum = ScaleByPitchGain(history[kPast + i], pitchGain) + out[i];
    const int32_t e = ClampTo(sum, kExcitationMin, kExcitationMax);
    history[kPast + i] = e;
    out[i] = e;
  }
}

}  // namespace ruv
