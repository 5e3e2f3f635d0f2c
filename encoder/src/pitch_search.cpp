// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "pitch_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "best_scores.h"
#include "decoder_mirror.h"
#include "frame/excitation_tables.h"
#include "frame/frame_parser_tables.h"
#include "wide_kernels.h"

namespace ruv::encoder {
namespace {

constexpr int kMinLag = 20;
constexpr int kMaxLag = 147;
constexpr float kExcitationScale = 1.0f / 16384.0f;  // Q14 excitation to output steps
constexpr float kTinyEnergy = 1e-6f;

// A fractional lag's normalised correlation is interpolated from the integer
// lags this far below and above it (8 taps).
constexpr int kReachBelow = 3;
constexpr int kReachAbove = 4;

uint32_t IntegerLag(uint32_t code) { return LagTable[code] >> 8; }
uint32_t FractionTwelfths(uint32_t code) { return LagTable[code] & 255; }

float Score(float correlation, float energy) {
  return energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
}

// past[k]: the excitation k samples before the subframe, k = 1..147.
using PastExcitation = std::array<float, kMaxLag + 1>;

PastExcitation PastOf(const ExcitationHistory& history) {
  PastExcitation past{};
  for (int k = 1; k <= kMaxLag; ++k) {
    past[static_cast<size_t>(k)] = static_cast<float>(history[static_cast<size_t>(kHistoryLength - k)]) * kExcitationScale;
  }
  return past;
}

// Correlation with the target and energy of every integer lag's filtered
// adaptive vector, indexed by lag.
struct LagSweep {
  std::array<float, kMaxLag + 1> correlation{};
  std::array<float, kMaxLag + 1> energy{};
};

// The adaptive vector of lag L is u_L, the last L past samples (zero beyond
// them), repeated with period L when L is shorter than the subframe. So
// u_L = past[L] at sample 0 plus u_(L-1) delayed by one, and its filtered form
// z_L = past[L] h + z_(L-1) delayed by one: one pass per lag. The repetition
// is folded in afterwards, y_L[n] = z_L[n] + y_L[n - L], since a vector
// delayed by L filters to its filtered form delayed by L.
Subframe LeadingFiltered(const PastExcitation& past, SubframeView impulse, int firstLag) {
  Subframe lead{};  // u_firstLag before its repetition
  for (int i = 0; i < kSub && i < firstLag; ++i) lead[static_cast<size_t>(i)] = past[static_cast<size_t>(firstLag - i)];
  Subframe z{};
  ConvolveFromRest(impulse, lead, z);
  return z;
}

// Scores z_L (lags of a subframe or more) or its folded form.
void ScoreLag(const float* z, SubframeView target, int lag, LagSweep& sweep) {
  const size_t at = static_cast<size_t>(lag);
  if (lag >= kSub) {
    sweep.correlation[at] = DotProduct(target.data(), z);
    sweep.energy[at] = DotProduct(z, z);
    return;
  }
  Subframe y{};
  std::copy(z, z + kSub, y.begin());
  for (size_t n = at; n < kSub; ++n) y[n] += y[n - at];
  sweep.correlation[at] = Dot(target, y);
  sweep.energy[at] = Dot(y, y);
}

void SweepLagsPortable(const PastExcitation& past, SubframeView target, SubframeView impulse, int firstLag, int lastLag,
                       LagSweep& sweep) {
  Subframe z = LeadingFiltered(past, impulse, firstLag);
  ScoreLag(z.data(), target, firstLag, sweep);
  for (int lag = firstLag + 1; lag <= lastLag; ++lag) {
    const float enter = past[static_cast<size_t>(lag)];
    for (size_t n = kSub - 1; n >= 1; --n) z[n] = z[n - 1] + impulse[n] * enter;
    z[0] = 0.0f + impulse[0] * enter;
    ScoreLag(z.data(), target, lag, sweep);
  }
}

#if RUV_ENCODER_WIDE_KERNELS
// The same sweep with z_L held in eight 256-bit registers (samples 60..63 at
// zero) and delayed by one sample in registers, which the form above does
// through memory at a store-forwarding stall per lag. Same operations in the
// same order, so the same figures to the bit (tested).
[[gnu::target("avx2")]] void SweepLagsWide(const PastExcitation& past, SubframeView target, SubframeView impulse,
                                           int firstLag, int lastLag, LagSweep& sweep) {
  constexpr size_t kRegisters = 8;
  alignas(32) std::array<float, 8 * kRegisters> h{};
  alignas(32) std::array<float, 8 * kRegisters> t{};
  // Room for the last eight-sample step of the repetition, which runs past
  // sample 59.
  alignas(32) std::array<float, 8 * kRegisters + 8> stored{};
  std::copy(impulse.begin(), impulse.end(), h.begin());
  std::copy(target.begin(), target.end(), t.begin());
  const Subframe first = LeadingFiltered(past, impulse, firstLag);
  ScoreLag(first.data(), target, firstLag, sweep);
  std::copy(first.begin(), first.end(), stored.begin());
  __m256 z[kRegisters];
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegisters; ++r) z[r] = _mm256_load_ps(stored.data() + 8 * r);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 inSubframe = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0));
  for (int lag = firstLag + 1; lag <= lastLag; ++lag) {
    const __m256 enter = _mm256_set1_ps(past[static_cast<size_t>(lag)]);
    // Delay by one: register r takes the top sample of register r - 1.
#pragma GCC unroll 8
    for (size_t r = kRegisters - 1; r > 0; --r) {
      const __m256 carried = _mm256_permute2f128_ps(z[r - 1], z[r], 0x21);
      z[r] = _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(z[r]), _mm256_castps_si256(carried), 12));
    }
    const __m256 carried = _mm256_permute2f128_ps(zero, z[0], 0x21);
    z[0] = _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(z[0]), _mm256_castps_si256(carried), 12));
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) z[r] = _mm256_add_ps(z[r], _mm256_mul_ps(_mm256_load_ps(h.data() + 8 * r), enter));
    z[kRegisters - 1] = _mm256_and_ps(z[kRegisters - 1], inSubframe);
    __m256 y[kRegisters];
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) y[r] = z[r];
    if (lag < kSub) {
      // The repetition y[n] += y[n - lag], eight samples a step: with lags of
      // 20 and more every sample a step reads is final before the step, so
      // the sums are those of the sample-by-sample form.
#pragma GCC unroll 8
      for (size_t r = 0; r < kRegisters; ++r) _mm256_store_ps(stored.data() + 8 * r, z[r]);
      static_assert(kMinLag >= 8);
      const auto l = static_cast<size_t>(lag);
      for (size_t n = l; n < kSub; n += 8) {
        _mm256_storeu_ps(stored.data() + n, _mm256_add_ps(_mm256_loadu_ps(stored.data() + n), _mm256_loadu_ps(stored.data() + n - l)));
      }
#pragma GCC unroll 8
      for (size_t r = 0; r < kRegisters; ++r) y[r] = _mm256_load_ps(stored.data() + 8 * r);
      y[kRegisters - 1] = _mm256_and_ps(y[kRegisters - 1], inSubframe);
    }
    __m256 correlation = zero;
    __m256 energy = zero;
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) {
      correlation = _mm256_add_ps(correlation, _mm256_mul_ps(_mm256_load_ps(t.data() + 8 * r), y[r]));
      energy = _mm256_add_ps(energy, _mm256_mul_ps(y[r], y[r]));
    }
    sweep.correlation[static_cast<size_t>(lag)] = HorizontalSum(correlation);
    sweep.energy[static_cast<size_t>(lag)] = HorizontalSum(energy);
  }
}
#endif

LagSweep SweepLags(const PastExcitation& past, SubframeView target, SubframeView impulse, int firstLag, int lastLag) {
  LagSweep sweep;
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) {
    SweepLagsWide(past, target, impulse, firstLag, lastLag, sweep);
    return sweep;
  }
#endif
  SweepLagsPortable(past, target, impulse, firstLag, lastLag, sweep);
  return sweep;
}

// correlation / sqrt(energy) of the swept lags, 0 where the energy is too
// small (square root and division are exact in every build).
void NormalisePortable(const LagSweep& sweep, int firstLag, int lastLag, std::array<float, kMaxLag + 1>& out) {
  for (int lag = firstLag; lag <= lastLag; ++lag) {
    const size_t at = static_cast<size_t>(lag);
    out[at] = sweep.energy[at] > kTinyEnergy ? sweep.correlation[at] / std::sqrt(sweep.energy[at]) : 0.0f;
  }
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void NormaliseWide(const LagSweep& sweep, int firstLag, int lastLag,
                                           std::array<float, kMaxLag + 1>& out) {
  const __m256 tiny = _mm256_set1_ps(kTinyEnergy);
  int lag = firstLag;
  for (; lag + 8 <= lastLag + 1; lag += 8) {
    const size_t at = static_cast<size_t>(lag);
    const __m256 e = _mm256_loadu_ps(sweep.energy.data() + at);
    const __m256 q = _mm256_div_ps(_mm256_loadu_ps(sweep.correlation.data() + at), _mm256_sqrt_ps(_mm256_max_ps(e, tiny)));
    _mm256_storeu_ps(out.data() + at, _mm256_and_ps(q, _mm256_cmp_ps(e, tiny, _CMP_GT_OQ)));
  }
  NormalisePortable(sweep, lag, lastLag, out);
}
#endif

void NormaliseCorrelations(const LagSweep& sweep, int firstLag, int lastLag, std::array<float, kMaxLag + 1>& out) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return NormaliseWide(sweep, firstLag, lastLag, out);
#endif
  NormalisePortable(sweep, firstLag, lastLag, out);
}

// The middle eight taps of the decoder's interpolator, row by row, scaled to
// unit sum: tap k weighs the integer lag kReachAbove - k above the fraction's
// integer part.
using EstimateTaps = std::array<std::array<float, kReachBelow + kReachAbove + 1>, 5>;
const EstimateTaps& MiddleTaps() {
  static const EstimateTaps taps = [] {
    EstimateTaps t{};
    for (size_t row = 0; row < t.size(); ++row) {
      float sum = 0.0f;
      for (size_t k = 0; k < t[row].size(); ++k) sum += static_cast<float>(InterpolationTaps[row][20 - kReachAbove + k]);
      for (size_t k = 0; k < t[row].size(); ++k) t[row][k] = static_cast<float>(InterpolationTaps[row][20 - kReachAbove + k]) / sum;
    }
    return t;
  }();
  return taps;
}

// The score of every code from the sweep: integer lags as swept, fractional
// ones from the normalised correlations of the integer lags around them,
// through the decoder's interpolator for that fraction (MiddleTaps).
float EstimatedScore(const LagSweep& sweep, const std::array<float, kMaxLag + 1>& normalised, int firstLag, int lastLag,
                     uint32_t code) {
  const int lag = static_cast<int>(IntegerLag(code));
  const uint32_t fraction = FractionTwelfths(code);
  const size_t at = static_cast<size_t>(lag);
  if (fraction == 0) return Score(sweep.correlation[at], sweep.energy[at]);
  const auto& taps = MiddleTaps()[static_cast<size_t>(FractionRow[fraction])];
  float interpolated = 0.0f;
  if (lag - kReachBelow >= firstLag && lag + kReachAbove <= lastLag) {
    // Every tap inside the sweep (nearly every code): no clamping.
    const float* top = normalised.data() + at + kReachAbove;
    for (size_t k = 0; k < taps.size(); ++k) interpolated += taps[k] * *(top - k);
    return interpolated * interpolated;
  }
  for (size_t k = 0; k < taps.size(); ++k) {
    const int from = std::clamp(lag + kReachAbove - static_cast<int>(k), firstLag, lastLag);
    interpolated += taps[k] * normalised[static_cast<size_t>(from)];
  }
  return interpolated * interpolated;
}

// The integer-lag adaptive vector: the last `lag` samples, repeated when the
// lag is shorter than the subframe (the decoder's integer copy).
Subframe IntegerLagVector(const PastExcitation& past, int lag) {
  Subframe v{};
  const int copied = std::min(lag, kSub);
  for (int i = 0; i < copied; ++i) v[static_cast<size_t>(i)] = past[static_cast<size_t>(lag - i)];
  for (int i = copied; i < kSub; ++i) v[static_cast<size_t>(i)] = v[static_cast<size_t>(i - lag)];
  return v;
}

// A code scored on the decoder's own adaptive vector, into `candidate`
// (every field written).
void ScoreExactly(const ExcitationHistory& history, const PastExcitation& past, SubframeView target,
                  SubframeView impulse, uint32_t code, PitchCandidate& candidate) {
  candidate.code = code;
  if (FractionTwelfths(code) == 0) {
    candidate.vector = IntegerLagVector(past, static_cast<int>(IntegerLag(code)));
  } else {
    const SubframeCodes exact = AdaptiveVector(history, LagTable[code]);
    for (int i = 0; i < kSub; ++i) candidate.vector[static_cast<size_t>(i)] = static_cast<float>(exact[static_cast<size_t>(i)]) * kExcitationScale;
  }
  ConvolveFromRest(impulse, candidate.vector, candidate.filtered);
  candidate.score = Score(Dot(target, candidate.filtered), Dot(candidate.filtered, candidate.filtered));
}

// The integer lags minLag..maxLag whose codes are estimated: all of them, or
// those within one of the `nearBest` best-scoring integer lags (ties to the
// shorter lag).
std::array<bool, kMaxLag + 2> EstimatedLags(const LagSweep& sweep, int minLag, int maxLag, size_t nearBest) {
  std::array<bool, kMaxLag + 2> estimated{};
  if (nearBest == 0) {
    for (int lag = minLag; lag <= maxLag; ++lag) estimated[static_cast<size_t>(lag)] = true;
    return estimated;
  }
  std::array<float, kMaxLag + 1> scores;
  const size_t lags = static_cast<size_t>(maxLag - minLag + 1);
  for (size_t i = 0; i < lags; ++i) {
    const size_t at = static_cast<size_t>(minLag) + i;
    scores[i] = Score(sweep.correlation[at], sweep.energy[at]);
  }
  for (size_t i : BestPositionsInOrder(scores.data(), lags, nearBest)) {
    const int best = minLag + static_cast<int>(i);
    for (int lag = best - 1; lag <= best + 1; ++lag) {
      if (lag >= minLag && lag <= maxLag) estimated[static_cast<size_t>(lag)] = true;
    }
  }
  return estimated;
}


}  // namespace

std::vector<PitchCandidate> SearchPitchCandidates(const ExcitationHistory& history, SubframeView target,
                                                  SubframeView impulse, uint32_t firstCode, uint32_t lastCode,
                                                  size_t count, ExactPitchCodes exact) {
  const int minLag = static_cast<int>(IntegerLag(firstCode));
  const int maxLag = static_cast<int>(IntegerLag(lastCode));
  const int firstLag = std::max(kMinLag, minLag - kReachBelow);
  const int lastLag = std::min(kMaxLag, maxLag + kReachAbove);
  const PastExcitation past = PastOf(history);
  const LagSweep sweep = SweepLags(past, target, impulse, firstLag, lastLag);
  std::array<float, kMaxLag + 1> normalised{};
  NormaliseCorrelations(sweep, firstLag, lastLag, normalised);

  // The codes with the best estimates (ties to the lower code), then those
  // scored exactly.
  size_t tried = std::min<size_t>(std::max(count + exact.extra, exact.least), lastCode - firstCode + 1);
  const std::array<bool, kMaxLag + 2> estimated = EstimatedLags(sweep, minLag, maxLag, exact.nearBestIntegerLags);
  std::array<float, LagTable.size()> estimate;
  std::array<uint32_t, LagTable.size()> estimatedCode;
  size_t codes = 0;
  for (uint32_t code = firstCode; code <= lastCode; ++code) {
    if (!estimated[IntegerLag(code)]) continue;
    estimate[codes] = EstimatedScore(sweep, normalised, firstLag, lastLag, code);
    estimatedCode[codes++] = code;
  }
  tried = std::min(tried, codes);
  // The best estimates, ties to the lower code (the codes rise with the
  // position).
  const std::vector<size_t> bestEstimates = BestPositionsInOrder(estimate.data(), codes, tried);
  std::vector<PitchCandidate> scored(tried);
  for (size_t i = 0; i < tried; ++i) ScoreExactly(history, past, target, impulse, estimatedCode[bestEstimates[i]], scored[i]);
  // Best score first, ties in the estimates' order: the candidates' order
  // sorted, not the candidates themselves (which are large).
  std::array<uint8_t, 256> order;
  std::iota(order.begin(), order.begin() + static_cast<ptrdiff_t>(tried), uint8_t{0});
  std::stable_sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(tried),
                   [&scored](uint8_t a, uint8_t b) { return scored[a].score > scored[b].score; });
  std::vector<PitchCandidate> best;
  best.reserve(std::min(count, tried));
  for (size_t i = 0; i < tried && i < count; ++i) best.push_back(scored[order[i]]);
  return best;
}

}  // namespace ruv::encoder
