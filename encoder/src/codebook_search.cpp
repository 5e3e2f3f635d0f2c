// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "codebook_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>

#include "frame/excitation_tables.h"
#include "wide_kernels.h"

#if RUV_ENCODER_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace ruv::encoder {
namespace {

constexpr float kBScale = 2048.0f / 16384.0f;  // gain * 2048 in Q14 of an output step
constexpr float kAScale = 1.0f / 16384.0f;     // gain * value in Q14
constexpr float kTinyEnergy = 1e-9f;
constexpr float kTinyNorm = 1e-6f;

// Vector b starts 2 (b - 1) values before vector 1; over the 60 samples of
// all 512 vectors the start moves by up to 2 * 511 and the offset within a
// vector by up to 59, i.e. by -29 .. 511 pairs of values.
constexpr int kPhaseLead = kSub / 2 - 1;                           // 29
constexpr size_t kPhaseLength = kCodebookVectors + kPhaseLead;     // 541

// The codebook in output steps per gain unit, where vector b starts in it,
// and its even and odd values laid out so that one sample position of all
// 512 vectors is a run of consecutive values: phase[i % 2][j - i / 2 + 29]
// is sample i of vector j + 1.
struct ScaledCodebook {
  std::vector<float> values;
  uint32_t startOfVectorOne;  // vector b starts at startOfVectorOne - 2 (b - 1)
  std::array<std::array<float, kPhaseLength>, 2> phase{};
  std::vector<uint32_t> nonzero;  // positions of the nonzero values, where fewer than half are

  uint32_t Start(uint32_t b) const { return startOfVectorOne - 2 * (b - 1); }
  const float* Vector(uint32_t b) const { return values.data() + Start(b); }
};

template <typename T, size_t N>
ScaledCodebook MakeScaled(const std::array<T, N>& table, float scale, uint32_t startOfVectorOne) {
  ScaledCodebook scaled{std::vector<float>(table.size()), startOfVectorOne, {}, {}};
  for (size_t i = 0; i < table.size(); ++i) scaled.values[i] = static_cast<float>(table[i]) * scale;
  for (size_t p = 0; p < 2; ++p) {
    for (size_t k = 0; k < kPhaseLength; ++k) {
      const int t = static_cast<int>(k) - kPhaseLead;
      scaled.phase[p][k] = scaled.values[static_cast<size_t>(static_cast<int>(startOfVectorOne + p) - 2 * t)];
    }
  }
  size_t count = 0;
  for (float v : scaled.values) count += v != 0.0f ? 1 : 0;
  if (2 * count < scaled.values.size()) {
    for (uint32_t t = 0; t < scaled.values.size(); ++t) {
      if (scaled.values[t] != 0.0f) scaled.nonzero.push_back(t);
    }
  }
  return scaled;
}

const ScaledCodebook& Scaled(FixedCodebook codebook) {
  static const ScaledCodebook b = MakeScaled(CodebookB, kBScale, 2 * (kCodebookVectors - 1));
  static const ScaledCodebook a = MakeScaled(CodebookA, kAScale, 2 * kCodebookVectors);
  return codebook == FixedCodebook::kA ? a : b;
}

// out[j] = backward . (vector j + 1), for all 512 vectors: the codebook
// correlated with a backward-filtered subframe. Blocks of consecutive vectors
// are accumulated over the 60 sample positions, each position one run of
// consecutive phase values, so that the inner loop is a fixed-length
// multiply-add over contiguous floats.
[[gnu::always_inline]] inline void CorrelateDenseBody(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) {
  constexpr size_t kBlock = 32;
  static_assert(kCodebookVectors % kBlock == 0);
  for (size_t j0 = 0; j0 < kCodebookVectors; j0 += kBlock) {
    std::array<float, kBlock> acc{};
    for (size_t m = 0; m < kSub / 2; ++m) {
      const float dEven = backward[2 * m];
      const float dOdd = backward[2 * m + 1];
      const float* even = table.phase[0].data() + j0 + kPhaseLead - m;
      const float* odd = table.phase[1].data() + j0 + kPhaseLead - m;
      for (size_t k = 0; k < kBlock; ++k) acc[k] += dEven * even[k] + dOdd * odd[k];
    }
    std::copy(acc.begin(), acc.end(), out.begin() + static_cast<ptrdiff_t>(j0));
  }
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void CorrelateDenseWide(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) { CorrelateDenseBody(table, backward, out); }
#endif

void CorrelateDense(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CorrelateDenseWide(table, backward, out);
#endif
  CorrelateDenseBody(table, backward, out);
}

// The same for a sparse codebook, value by value: the nonzero value at t is
// sample i = t - start(b) of every vector b that holds it, and as b rises by
// one, i rises by two; so it adds value * backward[i] over a run of
// consecutive vectors, reading one parity of the backward samples.
[[gnu::always_inline]] inline void CorrelateSparseBody(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) {
  std::array<std::array<float, kSub / 2>, 2> parity{};
  for (size_t i = 0; i < kSub; ++i) parity[i % 2][i / 2] = backward[i];
  // Runs that reach past either end of the vectors land in margins, so that
  // every run is a fixed-length multiply-add.
  constexpr int kMargin = kSub / 2;
  std::array<float, kCodebookVectors + 2 * kMargin> padded{};
  const int start = static_cast<int>(table.startOfVectorOne);
  for (uint32_t t : table.nonzero) {
    const int p = static_cast<int>(t) % 2;
    const int offset = (start + p - static_cast<int>(t)) / 2;  // vector index j = k + offset for sample 2k + p
    const float v = table.values[t];
    const float* d = parity[static_cast<size_t>(p)].data();
    float* run = padded.data() + kMargin + offset;
    for (size_t k = 0; k < kSub / 2; ++k) run[k] += v * d[k];
  }
  std::copy(padded.begin() + kMargin, padded.begin() + kMargin + kCodebookVectors, out.begin());
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void CorrelateSparseWide(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) { CorrelateSparseBody(table, backward, out); }
#endif

void CorrelateSparse(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CorrelateSparseWide(table, backward, out);
#endif
  CorrelateSparseBody(table, backward, out);
}

void CorrelateAll(const ScaledCodebook& table, SubframeView backward, std::span<float, kCodebookVectors> out) {
  if (table.nonzero.empty()) {
    CorrelateDense(table, backward, out);
  } else {
    CorrelateSparse(table, backward, out);
  }
}

// energy[j] = |H (vector j + 1)|^2 for all 512 vectors. The filtered vectors
// share one buffer: that of vector b sits at 2 (512 - b), so that moving to
// b + 1 (two samples later) leaves the filtered vector of b delayed by two in
// place, and only the two new front values' impulse responses are added.
// When both are zero (often, in the sparse codebook B) the energy is the
// previous one less the two samples that left the subframe.
[[gnu::always_inline]] inline void FilteredEnergiesBody(const ScaledCodebook& table, SubframeView impulse, std::span<float, kCodebookVectors> energy) {
  std::array<float, 2 * (kCodebookVectors - 1) + kSub + 2> y{};
  std::array<float, kSub> delayedImpulse{};
  std::copy(impulse.begin(), impulse.end() - 1, delayedImpulse.begin() + 1);
  size_t at = 2 * (kCodebookVectors - 1);
  Subframe first{};
  std::copy(table.Vector(1), table.Vector(1) + kSub, first.begin());
  ConvolveFromRest(impulse, first, std::span<float, kSub>(y.data() + at, kSub));
  energy[0] = DotProduct(y.data() + at, y.data() + at);
  for (uint32_t b = 2; b <= kCodebookVectors; ++b) {
    at -= 2;
    const float* c = table.Vector(b);
    float* now = y.data() + at;
    if (c[0] == 0.0f && c[1] == 0.0f) {
      const float e = energy[b - 2] - now[kSub] * now[kSub] - now[kSub + 1] * now[kSub + 1];
      energy[b - 1] = std::max(e, 0.0f);
      continue;
    }
    for (size_t n = 0; n < kSub; ++n) now[n] += impulse[n] * c[0] + delayedImpulse[n] * c[1];
    energy[b - 1] = DotProduct(now, now);
  }
}

#if RUV_ENCODER_WIDE_KERNELS
// The same energies with the filtered vector held in fifteen registers of
// four samples and moved on by two samples in registers. The form above
// stores each filtered vector and reads it back two samples (8 bytes) off,
// which the processor cannot forward from its store buffer, so every vector
// waits for the last one's stores; here nothing goes through memory. The
// operations and their order are those of the form above, so the energies
// are the same to the bit (tested).
[[gnu::always_inline]] inline void FilteredEnergiesInRegistersBody(const ScaledCodebook& table, SubframeView impulse,
                                                                   std::span<float, kCodebookVectors> energy) {
  constexpr size_t kRegisters = kSub / 4;
  std::array<float, kSub> delayedImpulse{};
  std::copy(impulse.begin(), impulse.end() - 1, delayedImpulse.begin() + 1);
  Subframe one{};
  std::copy(table.Vector(1), table.Vector(1) + kSub, one.begin());
  Subframe first{};
  ConvolveFromRest(impulse, one, first);
  energy[0] = DotProduct(first.data(), first.data());
  __m128 y[kRegisters];
  __m128 h[kRegisters];
  __m128 hd[kRegisters];
#pragma GCC unroll 15
  for (size_t r = 0; r < kRegisters; ++r) {
    y[r] = _mm_loadu_ps(first.data() + 4 * r);
    h[r] = _mm_loadu_ps(impulse.data() + 4 * r);
    hd[r] = _mm_loadu_ps(delayedImpulse.data() + 4 * r);
  }
  const __m128 zero = _mm_setzero_ps();
  for (uint32_t b = 2; b <= kCodebookVectors; ++b) {
    // The two samples that leave the subframe, then the shift by two:
    // register r takes the top two samples of register r - 1 and its own bottom two.
    const float leaving58 = _mm_cvtss_f32(_mm_shuffle_ps(y[kRegisters - 1], y[kRegisters - 1], _MM_SHUFFLE(2, 2, 2, 2)));
    const float leaving59 = _mm_cvtss_f32(_mm_shuffle_ps(y[kRegisters - 1], y[kRegisters - 1], _MM_SHUFFLE(3, 3, 3, 3)));
#pragma GCC unroll 15
    for (size_t r = kRegisters - 1; r > 0; --r) y[r] = _mm_shuffle_ps(y[r - 1], y[r], _MM_SHUFFLE(1, 0, 3, 2));
    y[0] = _mm_shuffle_ps(zero, y[0], _MM_SHUFFLE(1, 0, 3, 2));
    const float* c = table.Vector(b);
    if (c[0] == 0.0f && c[1] == 0.0f) {
      const float e = energy[b - 2] - leaving58 * leaving58 - leaving59 * leaving59;
      energy[b - 1] = std::max(e, 0.0f);
      continue;
    }
    const __m128 c0 = _mm_set1_ps(c[0]);
    const __m128 c1 = _mm_set1_ps(c[1]);
    __m128 acc = zero;
#pragma GCC unroll 15
    for (size_t r = 0; r < kRegisters; ++r) {
      y[r] = _mm_add_ps(y[r], _mm_add_ps(_mm_mul_ps(h[r], c0), _mm_mul_ps(hd[r], c1)));
      acc = _mm_add_ps(acc, _mm_mul_ps(y[r], y[r]));
    }
    // (acc0 + acc1) + (acc2 + acc3), as DotProduct sums its four partial sums.
    alignas(16) std::array<float, 4> lanes{};
    _mm_store_ps(lanes.data(), acc);
    energy[b - 1] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  }
}

void FilteredEnergiesInRegisters(const ScaledCodebook& table, SubframeView impulse, std::span<float, kCodebookVectors> energy) {
  FilteredEnergiesInRegistersBody(table, impulse, energy);
}
[[gnu::target("avx2")]] void FilteredEnergiesInRegistersWide(const ScaledCodebook& table, SubframeView impulse,
                                                             std::span<float, kCodebookVectors> energy) {
  FilteredEnergiesInRegistersBody(table, impulse, energy);
}
#endif

void FilteredEnergies(const ScaledCodebook& table, SubframeView impulse, std::span<float, kCodebookVectors> energy) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return FilteredEnergiesInRegistersWide(table, impulse, energy);
  if (ActiveVectorPath() != VectorPath::kPortable) return FilteredEnergiesInRegisters(table, impulse, energy);
#endif
  FilteredEnergiesBody(table, impulse, energy);
}

float Score(float correlation, float energy) {
  return energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
}

// Positions in `scan` of its `count` best vectors, best first (ties to the
// lower vector number, so that the choice never depends on the order of work).
// Score() for every vector, written so that it vectorises: the quotient is
// formed everywhere and replaced by 0 where the energy is too small.
[[gnu::always_inline]] inline void ScoresOfBody(const float* __restrict correlation, const float* __restrict energy,
                                                float* __restrict score, size_t size) {
  for (size_t k = 0; k < size; ++k) {
    const float quotient = correlation[k] * correlation[k] / std::max(energy[k], kTinyEnergy);
    score[k] = energy[k] > kTinyEnergy ? quotient : 0.0f;
  }
}

// How many of the values reach `threshold`, without a branch.
[[gnu::always_inline]] inline uint32_t CountReachingBody(const uint32_t* __restrict values, size_t size,
                                                         uint32_t threshold) {
  uint32_t reaching = 0;
  for (size_t k = 0; k < size; ++k) reaching += values[k] >= threshold ? 1u : 0u;
  return reaching;
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void ScoresOfWide(const float* correlation, const float* energy, float* score, size_t size) {
  ScoresOfBody(correlation, energy, score, size);
}
[[gnu::target("avx2")]] uint32_t CountReachingWide(const uint32_t* values, size_t size, uint32_t threshold) {
  return CountReachingBody(values, size, threshold);
}
#endif

void ScoresOf(const float* correlation, const float* energy, float* score, size_t size) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return ScoresOfWide(correlation, energy, score, size);
#endif
  ScoresOfBody(correlation, energy, score, size);
}

uint32_t CountReaching(const uint32_t* values, size_t size, uint32_t threshold) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CountReachingWide(values, size, threshold);
#endif
  return CountReachingBody(values, size, threshold);
}

std::vector<size_t> BestPositions(const CodebookScan& scan, size_t count) {
  const size_t size = scan.vectors.size();
  std::vector<float> score(size);
  ScoresOf(scan.correlation.data(), scan.energy.data(), score.data(), size);
  const auto better = [&](size_t a, size_t b) {
    return score[a] != score[b] ? score[a] > score[b] : scan.vectors[a] < scan.vectors[b];
  };
  count = std::min(count, size);
  std::vector<size_t> positions;
  if (count == 0) return positions;
  if (count <= 4) {
    // A few: one pass, keeping them in order.
    std::array<size_t, 4> best{};
    size_t kept = 0;
    for (size_t k = 0; k < size; ++k) {
      if (kept == count && !better(k, best[kept - 1])) continue;
      size_t place = kept < count ? kept++ : kept - 1;
      while (place > 0 && better(k, best[place - 1])) {
        best[place] = best[place - 1];
        --place;
      }
      best[place] = k;
    }
    positions.assign(best.begin(), best.begin() + static_cast<ptrdiff_t>(kept));
    return positions;
  }
  // Many: the count-th best score as a threshold, by bisection on the scores'
  // bit patterns (which order like the scores themselves, all being >= 0):
  // branch-free counting passes instead of a selection that mispredicts at
  // every comparison. Then what beats it, and ties in vector order.
  std::vector<uint32_t> bits(size);
  for (size_t k = 0; k < size; ++k) bits[k] = std::bit_cast<uint32_t>(score[k]);
  uint32_t low = 0;            // count(bits >= low) >= count
  uint32_t high = 0x7F800001;  // count(bits >= high) < count (above +infinity)
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    const uint32_t reaching = CountReaching(bits.data(), size, mid);
    if (reaching >= count) {
      low = mid;
    } else {
      high = mid;
    }
  }
  for (size_t k = 0; k < size; ++k) {
    if (bits[k] > low) positions.push_back(k);
  }
  std::vector<size_t> ties;
  for (size_t k = 0; k < size; ++k) {
    if (bits[k] == low) ties.push_back(k);
  }
  std::sort(ties.begin(), ties.end(), [&](size_t a, size_t b) { return scan.vectors[a] < scan.vectors[b]; });
  for (size_t k : ties) {
    if (positions.size() == count) break;
    positions.push_back(k);
  }
  std::sort(positions.begin(), positions.end(), better);
  return positions;
}

}  // namespace

Subframe CodebookVector(FixedCodebook codebook, uint32_t vectorNumber) {
  const float* v = Scaled(codebook).Vector(vectorNumber);
  Subframe out{};
  std::copy(v, v + kSub, out.begin());
  return out;
}

CodebookScan ScanCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse) {
  const ScaledCodebook& table = Scaled(codebook);
  CodebookScan scan;
  scan.codebook = codebook;
  std::copy(target.begin(), target.end(), scan.target.begin());
  std::copy(impulse.begin(), impulse.end(), scan.impulse.begin());
  scan.vectors.resize(kCodebookVectors);
  std::iota(scan.vectors.begin(), scan.vectors.end(), 1u);
  scan.complete = true;
  scan.correlation.resize(kCodebookVectors);
  scan.energy.resize(kCodebookVectors);
  CorrelateAll(table, BackwardFilter(impulse, target), std::span<float, kCodebookVectors>(scan.correlation));
  FilteredEnergies(table, impulse, std::span<float, kCodebookVectors>(scan.energy));
  return scan;
}

void ExcludeContribution(CodebookScan& scan, SubframeView filtered) {
  if (scan.basisSize == scan.basis.size()) return;
  // The contribution's direction outside the span taken out so far (Gram-Schmidt).
  Subframe q{};
  std::copy(filtered.begin(), filtered.end(), q.begin());
  for (size_t i = 0; i < scan.basisSize; ++i) {
    const float along = Dot(q, scan.basis[i]);
    for (size_t n = 0; n < kSub; ++n) q[n] -= along * scan.basis[i][n];
  }
  const float norm = std::sqrt(Dot(q, q));
  if (!(norm > kTinyNorm)) return;
  for (float& v : q) v /= norm;
  // Each vector's overlap with q is q . H c = (H^T q) . c.
  const ScaledCodebook& table = Scaled(scan.codebook);
  const Subframe backward = BackwardFilter(scan.impulse, q);
  const float targetAlong = Dot(scan.target, q);
  std::vector<float> overlap(scan.vectors.size());
  if (scan.complete) {
    CorrelateAll(table, backward, std::span<float, kCodebookVectors>(overlap));
  } else {
    for (size_t k = 0; k < overlap.size(); ++k) overlap[k] = DotProduct(backward.data(), table.Vector(scan.vectors[k]));
  }
  for (size_t k = 0; k < overlap.size(); ++k) {
    scan.correlation[k] -= targetAlong * overlap[k];
    scan.energy[k] -= overlap[k] * overlap[k];
  }
  scan.basis[scan.basisSize++] = q;
}

namespace {

CodebookScan Subset(const CodebookScan& scan, std::span<const size_t> positions) {
  CodebookScan list;
  list.codebook = scan.codebook;
  list.target = scan.target;
  list.impulse = scan.impulse;
  list.basis = scan.basis;
  list.basisSize = scan.basisSize;
  for (size_t k : positions) {
    list.vectors.push_back(scan.vectors[k]);
    list.correlation.push_back(scan.correlation[k]);
    list.energy.push_back(scan.energy[k]);
  }
  return list;
}

}  // namespace

CodebookScan Shortlist(const CodebookScan& scan, size_t count) { return Subset(scan, BestPositions(scan, count)); }

CodebookScan Restrict(const CodebookScan& full, std::span<const uint32_t> vectors) {
  if (!full.complete) return full;  // not a scan to restrict: take it whole
  std::vector<size_t> positions;
  for (uint32_t v : vectors) positions.push_back(v - 1);
  return Subset(full, positions);
}

std::vector<CodebookCandidate> BestVectors(const CodebookScan& scan, size_t count) {
  std::vector<CodebookCandidate> best;
  for (size_t k : BestPositions(scan, std::max<size_t>(count, 1))) {
    CodebookCandidate candidate;
    candidate.vectorNumber = scan.vectors[k];
    candidate.score = Score(scan.correlation[k], scan.energy[k]);
    ConvolveFromRest(scan.impulse, CodebookVector(scan.codebook, candidate.vectorNumber), candidate.filtered);
    best.push_back(candidate);
  }
  return best;
}

void ScanCodebookDirectly(FixedCodebook codebook, SubframeView backward, SubframeView impulse,
                          std::span<float, kCodebookVectors> correlation, std::span<float, kCodebookVectors> energy) {
  for (uint32_t b = 1; b <= kCodebookVectors; ++b) {
    const Subframe c = CodebookVector(codebook, b);
    Subframe filtered{};
    ConvolveFromRest(impulse, c, filtered);
    correlation[b - 1] = Dot(backward, c);
    energy[b - 1] = Dot(filtered, filtered);
  }
}

}  // namespace ruv::encoder
