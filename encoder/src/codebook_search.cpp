// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "codebook_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>

#include "best_scores.h"
#include "frame/excitation_tables.h"
#include "wide_kernels.h"


namespace ruv::encoder {
namespace {

constexpr float kBScale = 2048.0f / 16384.0f;  // gain * 2048 in Q14 of an output step
constexpr float kAScale = 1.0f / 16384.0f;     // gain * value in Q14
constexpr float kTinyEnergy = 1e-9f;
constexpr float kTinyNorm = 1e-6f;

// Vector b starts 2 (b - 1) values before vector 1; over the 60 samples of
// all 512 vectors the start moves by up to 2 * 511 and the offset within a
// vector by up to 59, i.e. by -29 .. 511 pairs of values.
constexpr size_t kListedOverhang = 8;  // read past the last vector by CorrelateListedWide
constexpr int kPhaseLead = kSub / 2 - 1;                           // 29
constexpr size_t kPhaseLength = kCodebookVectors + kPhaseLead;     // 541

// Codebook B's nonzero values whose runs reach into one group of eight
// vectors: at most this many (checked where the groups are made).
constexpr size_t kMaxGroupTerms = 24;
// The parity buffers of CorrelateSparseWide: each parity's 30 samples with
// eight zeros on either side.
constexpr int kParityMargin = 8;
constexpr int kParityStride = kSub / 2 + 2 * kParityMargin;

// The codebook in output steps per gain unit, where vector b starts in it,
// and its even and odd values laid out so that one sample position of all
// 512 vectors is a run of consecutive values: phase[i % 2][j - i / 2 + 29]
// is sample i of vector j + 1.
struct ScaledCodebook {
  std::vector<float> values;
  uint32_t startOfVectorOne;  // vector b starts at startOfVectorOne - 2 (b - 1)
  std::array<std::array<float, kPhaseLength>, 2> phase{};
  std::vector<uint32_t> nonzero;  // positions of the nonzero values, where fewer than half are
  // For each group of eight vectors (vector indices 8 g .. 8 g + 7), the
  // nonzero values whose runs (below) reach into the group, in the order of
  // their positions, padded with zeros to one length: each value, and where
  // in the parity buffers of CorrelateSparseWide lane 0 of the group reads.
  struct GroupTerms {
    std::array<float, kMaxGroupTerms> value{};
    std::array<uint16_t, kMaxGroupTerms> read{};
  };
  std::vector<GroupTerms> groupTerms;

  uint32_t Start(uint32_t b) const { return startOfVectorOne - 2 * (b - 1); }
  // The nonzero value at position t is sample 2 k + (t % 2) of vector index
  // k + RunStart(t), k = 0 .. 29: a run of consecutive vectors.
  int RunStart(uint32_t t) const {
    const int p = static_cast<int>(t) % 2;
    return (static_cast<int>(startOfVectorOne) + p - static_cast<int>(t)) / 2;
  }
  const float* Vector(uint32_t b) const { return values.data() + Start(b); }
};

template <typename T, size_t N>
ScaledCodebook MakeScaled(const std::array<T, N>& table, float scale, uint32_t startOfVectorOne) {
  // Zeros after the table, so that a vector can be read as eight groups of
  // eight values.
  ScaledCodebook scaled{std::vector<float>(table.size() + kListedOverhang), startOfVectorOne, {}, {}, {}};
  for (size_t i = 0; i < table.size(); ++i) scaled.values[i] = static_cast<float>(table[i]) * scale;
  for (size_t p = 0; p < 2; ++p) {
    for (size_t k = 0; k < kPhaseLength; ++k) {
      const int t = static_cast<int>(k) - kPhaseLead;
      scaled.phase[p][k] = scaled.values[static_cast<size_t>(static_cast<int>(startOfVectorOne + p) - 2 * t)];
    }
  }
  size_t count = 0;
  for (float v : scaled.values) count += v != 0.0f ? 1 : 0;
  if (2 * count < table.size()) {
    for (uint32_t t = 0; t < scaled.values.size(); ++t) {
      if (scaled.values[t] != 0.0f) scaled.nonzero.push_back(t);
    }
    scaled.groupTerms.resize(kCodebookVectors / 8);
    for (size_t g = 0; g < scaled.groupTerms.size(); ++g) {
      const int first = static_cast<int>(8 * g);
      size_t terms = 0;
      for (uint32_t t : scaled.nonzero) {
        const int run = scaled.RunStart(t);
        if (run + kSub / 2 <= first || run >= first + 8) continue;
        if (terms == kMaxGroupTerms) std::abort();  // the table is fixed: never
        scaled.groupTerms[g].value[terms] = scaled.values[t];
        scaled.groupTerms[g].read[terms] =
            static_cast<uint16_t>(static_cast<int>(t % 2) * kParityStride + kParityMargin + first - run);
        ++terms;
      }
      // The rest read a zero value at lane 0's position of parity 0 (the
      // product is a zero, which changes no sum).
      for (; terms < kMaxGroupTerms; ++terms) scaled.groupTerms[g].read[terms] = kParityMargin;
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
// The same sums, the block's 32 correlations held in four registers (the
// compiler kept the form above's in memory, each step waiting for the last
// one's store): the same operations in the same order, so the same figures.
[[gnu::target("avx2")]] void CorrelateDenseWide(const ScaledCodebook& table, SubframeView backward,
                                                std::span<float, kCodebookVectors> out) {
  constexpr size_t kBlock = 32;
  constexpr size_t kRegisters = kBlock / 8;
  for (size_t j0 = 0; j0 < kCodebookVectors; j0 += kBlock) {
    __m256 acc[kRegisters];
#pragma GCC unroll 4
    for (size_t r = 0; r < kRegisters; ++r) acc[r] = _mm256_setzero_ps();
    for (size_t m = 0; m < kSub / 2; ++m) {
      const __m256 dEven = _mm256_set1_ps(backward[2 * m]);
      const __m256 dOdd = _mm256_set1_ps(backward[2 * m + 1]);
      const float* even = table.phase[0].data() + j0 + kPhaseLead - m;
      const float* odd = table.phase[1].data() + j0 + kPhaseLead - m;
#pragma GCC unroll 4
      for (size_t r = 0; r < kRegisters; ++r) {
        const __m256 terms = _mm256_add_ps(_mm256_mul_ps(dEven, _mm256_loadu_ps(even + 8 * r)),
                                           _mm256_mul_ps(dOdd, _mm256_loadu_ps(odd + 8 * r)));
        acc[r] = _mm256_add_ps(acc[r], terms);
      }
    }
#pragma GCC unroll 4
    for (size_t r = 0; r < kRegisters; ++r) _mm256_storeu_ps(out.data() + j0 + 8 * r, acc[r]);
  }
}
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
  // Each parity's samples with zeros after them up to a whole number of
  // eight-lane groups: the zeros add nothing to a sum (which never holds a
  // negative zero, starting at +0), and every run is a multiple of the
  // vector width.
  constexpr size_t kRun = (kSub / 2 + 7) / 8 * 8;
  std::array<std::array<float, kRun>, 2> parity{};
  for (size_t i = 0; i < kSub; ++i) parity[i % 2][i / 2] = backward[i];
  // Runs that reach past either end of the vectors land in margins, so that
  // every run is a fixed-length multiply-add.
  constexpr int kMargin = kSub / 2;
  std::array<float, kMargin + kCodebookVectors + kRun> padded{};
  for (uint32_t t : table.nonzero) {
    const float v = table.values[t];
    const float* d = parity[t % 2].data();
    float* run = padded.data() + kMargin + table.RunStart(t);
    for (size_t k = 0; k < kRun; ++k) run[k] += v * d[k];
  }
  std::copy(padded.begin() + kMargin, padded.begin() + kMargin + kCodebookVectors, out.begin());
}

#if RUV_ENCODER_WIDE_KERNELS
// The same sums with eight vectors' correlations held in a register: for
// each group of eight, the runs that reach into it, in the order of their
// positions, each adding value * backward over the group's lanes (zeros
// where the run does not cover a lane). Each vector thus gets the products
// of the form above in the same order, and the zero products change no sum
// (a sum starts at +0 and never turns -0), so the figures are the same to
// the bit; nothing is read back from a store a few floats off, which held
// the form above up at every run.
[[gnu::target("avx2")]] void CorrelateSparseWide(const ScaledCodebook& table, SubframeView backward,
                                                 std::span<float, kCodebookVectors> out) {
  alignas(32) std::array<float, 2 * kParityStride + 8> parity{};
  for (size_t i = 0; i < kSub; ++i) parity[(i % 2) * kParityStride + kParityMargin + i / 2] = backward[i];
  // Four groups at once, so that four sums advance side by side.
  constexpr size_t kTogether = 4;
  const size_t groups = table.groupTerms.size();
  for (size_t g = 0; g < groups; g += kTogether) {
    __m256 acc[kTogether];
#pragma GCC unroll 4
    for (size_t q = 0; q < kTogether; ++q) acc[q] = _mm256_setzero_ps();
    for (size_t k = 0; k < kMaxGroupTerms; ++k) {
#pragma GCC unroll 4
      for (size_t q = 0; q < kTogether; ++q) {
        const ScaledCodebook::GroupTerms& terms = table.groupTerms[g + q];
        const __m256 lanes = _mm256_loadu_ps(parity.data() + terms.read[k]);
        acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(_mm256_set1_ps(terms.value[k]), lanes));
      }
    }
#pragma GCC unroll 4
    for (size_t q = 0; q < kTogether; ++q) _mm256_storeu_ps(out.data() + 8 * (g + q), acc[q]);
  }
}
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

// out[i] = backward . (vector vectors[i]): the correlation of listed vectors.
void CorrelateListedPortable(const ScaledCodebook& table, std::span<const uint32_t> vectors, SubframeView backward,
                             float* out) {
  for (size_t i = 0; i < vectors.size(); ++i) out[i] = DotProduct(backward.data(), table.Vector(vectors[i]));
}

#if RUV_ENCODER_WIDE_KERNELS
// The same dot products in DotProduct's order, eight samples a register
// (the four samples after a vector meet zeros).
[[gnu::target("avx2")]] void CorrelateListedWide(const ScaledCodebook& table, std::span<const uint32_t> vectors,
                                                 SubframeView backward, float* out) {
  constexpr size_t kRegisters = 8;
  alignas(32) std::array<float, 8 * kRegisters> b{};
  std::copy(backward.begin(), backward.end(), b.begin());
  for (size_t i = 0; i < vectors.size(); ++i) {
    const float* c = table.Vector(vectors[i]);
    __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_load_ps(b.data() + 8 * r), _mm256_loadu_ps(c + 8 * r)));
    out[i] = HorizontalSum(acc);
  }
}
#endif

void CorrelateListed(const ScaledCodebook& table, std::span<const uint32_t> vectors, SubframeView backward, float* out) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CorrelateListedWide(table, vectors, backward, out);
#endif
  CorrelateListedPortable(table, vectors, backward, out);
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
// The same energies with the filtered vector held in eight 256-bit registers
// (samples 60..63 kept at zero) and moved on by two samples in registers. The
// form above stores each filtered vector and reads it back two samples (8
// bytes) off, which the processor cannot forward from its store buffer, so
// every vector waits for the last one's stores; here nothing goes through
// memory. The operations and their order are those of the form above, the
// energy's partial sums those of DotProduct, so the energies are the same to
// the bit (tested).
[[gnu::target("avx2")]] void FilteredEnergiesWide(const ScaledCodebook& table, SubframeView impulse,
                                                  std::span<float, kCodebookVectors> energy) {
  constexpr size_t kRegisters = 8;
  constexpr size_t kPadded = 8 * kRegisters;
  alignas(32) std::array<float, kPadded> h{};
  alignas(32) std::array<float, kPadded> hd{};
  alignas(32) std::array<float, kPadded> first{};
  std::copy(impulse.begin(), impulse.end(), h.begin());
  std::copy(impulse.begin(), impulse.end() - 1, hd.begin() + 1);
  Subframe one{};
  std::copy(table.Vector(1), table.Vector(1) + kSub, one.begin());
  ConvolveFromRest(impulse, one, std::span<float, kSub>(first.data(), kSub));
  energy[0] = DotProduct(first.data(), first.data());
  __m256 y[kRegisters];
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegisters; ++r) y[r] = _mm256_load_ps(first.data() + 8 * r);
  const __m256 zero = _mm256_setzero_ps();
  // Lanes 0..3 of the last register are samples 56..59; 4..7 stay zero.
  const __m256 inSubframe = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0));
  for (uint32_t b = 2; b <= kCodebookVectors; ++b) {
    // The two samples that leave the subframe, then the shift by two:
    // register r takes the top two samples of register r - 1 and its own bottom six.
    const __m128 top = _mm256_castps256_ps128(y[kRegisters - 1]);
    const float leaving58 = _mm_cvtss_f32(_mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 2, 2, 2)));
    const float leaving59 = _mm_cvtss_f32(_mm_shuffle_ps(top, top, _MM_SHUFFLE(3, 3, 3, 3)));
#pragma GCC unroll 8
    for (size_t r = kRegisters - 1; r > 0; --r) {
      y[r] = _mm256_shuffle_ps(_mm256_permute2f128_ps(y[r - 1], y[r], 0x21), y[r], _MM_SHUFFLE(1, 0, 3, 2));
    }
    y[0] = _mm256_shuffle_ps(_mm256_permute2f128_ps(zero, y[0], 0x21), y[0], _MM_SHUFFLE(1, 0, 3, 2));
    y[kRegisters - 1] = _mm256_and_ps(y[kRegisters - 1], inSubframe);
    const float* c = table.Vector(b);
    if (c[0] == 0.0f && c[1] == 0.0f) {
      const float e = energy[b - 2] - leaving58 * leaving58 - leaving59 * leaving59;
      energy[b - 1] = std::max(e, 0.0f);
      continue;
    }
    const __m256 c0 = _mm256_set1_ps(c[0]);
    const __m256 c1 = _mm256_set1_ps(c[1]);
    __m256 acc = zero;
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegisters; ++r) {
      const __m256 added = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(h.data() + 8 * r), c0),
                                         _mm256_mul_ps(_mm256_load_ps(hd.data() + 8 * r), c1));
      y[r] = _mm256_add_ps(y[r], added);
      acc = _mm256_add_ps(acc, _mm256_mul_ps(y[r], y[r]));
    }
    energy[b - 1] = HorizontalSum(acc);
  }
}
#endif

void FilteredEnergies(const ScaledCodebook& table, SubframeView impulse, std::span<float, kCodebookVectors> energy) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return FilteredEnergiesWide(table, impulse, energy);
#endif
  FilteredEnergiesBody(table, impulse, energy);
}

float Score(float correlation, float energy) {
  return energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
}

// Score() for every vector: the quotient is formed everywhere and replaced
// by 0 where the energy is too small (the division is exact in every build).
void ScoresOfPortable(const float* correlation, const float* energy, float* score, size_t size) {
  for (size_t k = 0; k < size; ++k) {
    const float quotient = correlation[k] * correlation[k] / std::max(energy[k], kTinyEnergy);
    score[k] = energy[k] > kTinyEnergy ? quotient : 0.0f;
  }
}

// How many of the values reach `threshold`, without a branch.
uint32_t CountReachingPortable(const uint32_t* values, size_t size, uint32_t threshold) {
  uint32_t reaching = 0;
  for (size_t k = 0; k < size; ++k) reaching += values[k] >= threshold ? 1u : 0u;
  return reaching;
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void ScoresOfWide(const float* correlation, const float* energy, float* score, size_t size) {
  const __m256 tiny = _mm256_set1_ps(kTinyEnergy);
  size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    const __m256 c = _mm256_loadu_ps(correlation + k);
    const __m256 e = _mm256_loadu_ps(energy + k);
    const __m256 quotient = _mm256_div_ps(_mm256_mul_ps(c, c), _mm256_max_ps(e, tiny));
    _mm256_storeu_ps(score + k, _mm256_and_ps(quotient, _mm256_cmp_ps(e, tiny, _CMP_GT_OQ)));
  }
  ScoresOfPortable(correlation + k, energy + k, score + k, size - k);
}

[[gnu::target("avx2")]] uint32_t CountReachingWide(const uint32_t* values, size_t size, uint32_t threshold) {
  // Unsigned >= as max(v, t) == v.
  const __m256i t = _mm256_set1_epi32(static_cast<int>(threshold));
  __m256i reaching = _mm256_setzero_si256();
  size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    reaching = _mm256_sub_epi32(reaching, _mm256_cmpeq_epi32(_mm256_max_epu32(v, t), v));
  }
  alignas(32) std::array<uint32_t, 8> lanes{};
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), reaching);
  uint32_t total = 0;
  for (uint32_t lane : lanes) total += lane;
  return total + CountReachingPortable(values + k, size - k, threshold);
}
#endif

// The first position from `k` on whose score reaches `floor` (`size` if
// none does).
size_t NextReachingPortable(const float* score, size_t k, size_t size, float floor) {
  while (k < size && score[k] < floor) ++k;
  return k;
}

#if RUV_ENCODER_WIDE_KERNELS
// The same, eight scores a comparison.
[[gnu::target("avx2")]] size_t NextReachingWide(const float* score, size_t k, size_t size, float floor) {
  const __m256 f = _mm256_set1_ps(floor);
  for (; k + 8 <= size; k += 8) {
    const auto reaching = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(score + k), f, _CMP_GE_OQ)));
    if (reaching != 0) return k + static_cast<size_t>(std::countr_zero(reaching));
  }
  return NextReachingPortable(score, k, size, floor);
}
#endif

size_t NextReaching(const float* score, size_t k, size_t size, float floor) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return NextReachingWide(score, k, size, floor);
#endif
  return NextReachingPortable(score, k, size, floor);
}

// Positions in a scan, at most all 512.
struct Positions {
  std::array<uint16_t, kCodebookVectors> at;
  size_t count = 0;
  std::span<const uint16_t> Span() const { return {at.data(), count}; }
};

// The positions whose bit patterns lie above `threshold` into `above`, those
// equal to it into `at`, each in ascending order. The patterns are those of
// scores >= 0, below 2^31.
void CollectAbovePortable(const uint32_t* bits, size_t begin, size_t size, uint32_t threshold, Positions& above,
                          Positions& at) {
  for (size_t k = begin; k < size; ++k) {
    above.at[above.count] = static_cast<uint16_t>(k);
    above.count += bits[k] > threshold ? 1 : 0;
    at.at[at.count] = static_cast<uint16_t>(k);
    at.count += bits[k] == threshold ? 1 : 0;
  }
}

#if RUV_ENCODER_WIDE_KERNELS
void AppendMask(uint32_t mask, size_t k, Positions& to) {
  while (mask != 0) {
    to.at[to.count++] = static_cast<uint16_t>(k + static_cast<size_t>(std::countr_zero(mask)));
    mask &= mask - 1;
  }
}

[[gnu::target("avx2")]] void CollectAboveWide(const uint32_t* bits, size_t size, uint32_t threshold, Positions& above,
                                              Positions& at) {
  const __m256i t = _mm256_set1_epi32(static_cast<int>(threshold));
  size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits + k));
    AppendMask(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(v, t)))), k, above);
    AppendMask(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, t)))), k, at);
  }
  CollectAbovePortable(bits, k, size, threshold, above, at);
}
#endif

void CollectAbove(const uint32_t* bits, size_t size, uint32_t threshold, Positions& above, Positions& at) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CollectAboveWide(bits, size, threshold, above, at);
#endif
  CollectAbovePortable(bits, 0, size, threshold, above, at);
}

void ScoresOf(const float* correlation, const float* energy, float* score, size_t size) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return ScoresOfWide(correlation, energy, score, size);
#endif
  ScoresOfPortable(correlation, energy, score, size);
}

uint32_t CountReaching(const uint32_t* values, size_t size, uint32_t threshold) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return CountReachingWide(values, size, threshold);
#endif
  return CountReachingPortable(values, size, threshold);
}


// The positions in `scan` of its `count` best vectors (ties to the lower
// vector number, so that the choice never depends on the order of work):
// best first when count is at most 4, otherwise in no particular order.
Positions BestPositions(const float* correlation, const float* energy, const uint32_t* vectors, size_t size,
                        size_t count) {
  std::array<float, kCodebookVectors> score;
  ScoresOf(correlation, energy, score.data(), size);
  const auto better = [&](size_t a, size_t b) {
    return score[a] != score[b] ? score[a] > score[b] : vectors[a] < vectors[b];
  };
  count = std::min(count, size);
  Positions positions;
  if (count == 0) return positions;
  if (count <= 4) {
    // A few: one pass, keeping them in order.
    std::array<size_t, 4> best{};
    size_t kept = 0;
    // Once `count` are kept, a score below the last kept one's cannot enter
    // (an equal one may, by its vector number): most fail on that alone.
    // Before, none below FloorOfBest can.
    float lowestKept = FloorOfBest(score.data(), size, count);
    for (size_t k = NextReaching(score.data(), 0, size, lowestKept); k < size;
         k = NextReaching(score.data(), k + 1, size, lowestKept)) {
      if (kept == count && !better(k, best[kept - 1])) continue;
      size_t place = kept < count ? kept++ : kept - 1;
      while (place > 0 && better(k, best[place - 1])) {
        best[place] = best[place - 1];
        --place;
      }
      best[place] = k;
      if (kept == count) lowestKept = score[best[kept - 1]];
    }
    for (size_t i = 0; i < kept; ++i) positions.at[i] = static_cast<uint16_t>(best[i]);
    positions.count = kept;
    return positions;
  }
  // Many: the count-th best score as a threshold, by bisection on the
  // scores' bit patterns (which order like the scores themselves, all being
  // >= 0), with branch-free counting passes; it stops as soon as exactly
  // `count` reach the middle. Then what reaches it, and ties in vector order.
  std::array<uint32_t, kCodebookVectors> bits;
  uint32_t top = 0;
  for (size_t k = 0; k < size; ++k) {
    bits[k] = std::bit_cast<uint32_t>(score[k]);
    top = std::max(top, bits[k]);
  }
  uint32_t low = 0;         // count(bits >= low) >= count
  uint32_t high = top + 1;  // count(bits >= high) < count
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    const uint32_t reaching = CountReaching(bits.data(), size, mid);
    if (reaching >= count) low = mid;
    if (reaching <= count) high = mid;
    if (reaching == count) break;
  }
  // Now count(bits >= low) >= count > count(bits > low), unless exactly
  // `count` reach low; in both cases those above low are in, ties at low next.
  Positions ties;
  CollectAbove(bits.data(), size, low, positions, ties);
  for (size_t i = 0; positions.count < count; ++i) positions.at[positions.count++] = ties.at[i];
  return positions;
}

}  // namespace

Subframe CodebookVector(FixedCodebook codebook, uint32_t vectorNumber) {
  const float* v = Scaled(codebook).Vector(vectorNumber);
  Subframe out{};
  std::copy(v, v + kSub, out.begin());
  return out;
}

FilteredCodebook FilterCodebook(FixedCodebook codebook, SubframeView impulse) {
  FilteredCodebook filtered;
  filtered.codebook = codebook;
  std::copy(impulse.begin(), impulse.end(), filtered.impulse.begin());
  FilteredEnergies(Scaled(codebook), impulse, filtered.energy);
  return filtered;
}

namespace {

// The unit direction of `filtered` outside the span of `basis`
// (Gram-Schmidt); nothing when it lies in that span or is silent.
std::optional<Subframe> DirectionBeyond(SubframeView filtered, std::span<const Subframe> basis) {
  Subframe q{};
  std::copy(filtered.begin(), filtered.end(), q.begin());
  for (const Subframe& b : basis) {
    const float along = Dot(q, b);
    for (size_t n = 0; n < kSub; ++n) q[n] -= along * b[n];
  }
  const float norm = std::sqrt(Dot(q, q));
  if (!(norm > kTinyNorm)) return std::nullopt;
  for (float& v : q) v /= norm;
  return q;
}

CodebookScan EmptyScan(const FilteredCodebook& codebook, SubframeView target) {
  CodebookScan scan;
  scan.codebook = codebook.codebook;
  std::copy(target.begin(), target.end(), scan.target.begin());
  scan.impulse = codebook.impulse;
  return scan;
}

// Vector numbers 1..512.
const std::array<uint32_t, kCodebookVectors>& AllVectors() {
  static const std::array<uint32_t, kCodebookVectors> all = [] {
    std::array<uint32_t, kCodebookVectors> v{};
    std::iota(v.begin(), v.end(), 1u);
    return v;
  }();
  return all;
}

// Takes the unit direction q out of the scan's vectors: each one's overlap
// with q is q . H c = (H^T q) . c (`backwardQ` = H^T q), which leaves its
// energy, and times `targetAlong` (the target's part along q) its
// correlation.
void TakeOut(CodebookScan& scan, const Subframe& q, SubframeView backwardQ, float targetAlong) {
  std::array<float, kCodebookVectors> overlap;
  CorrelateListed(Scaled(scan.codebook), scan.Vectors(), backwardQ, overlap.data());
  for (size_t k = 0; k < scan.size; ++k) {
    scan.correlation[k] -= targetAlong * overlap[k];
    scan.energy[k] -= overlap[k] * overlap[k];
  }
  scan.basis[scan.basisSize++] = q;
}

void TakeOut(CodebookScan& scan, const Subframe& q, float targetAlong) {
  TakeOut(scan, q, BackwardFilter(scan.impulse, q), targetAlong);
}

// What the full scans of every codebook on one filter share: the unit
// direction q of a contribution, the target less its projection on q
// (whose correlation with a filtered vector is the target's correlation
// with the vector's part outside q), both backward-filtered.
struct TargetBeyond {
  std::optional<Subframe> q;
  Subframe backwardQ{};
  Subframe backwardRest{};
};

TargetBeyond BackwardFilterBeyond(SubframeView impulse, SubframeView target, SubframeView filtered) {
  TargetBeyond beyond;
  beyond.q = DirectionBeyond(filtered, {});
  Subframe rest{};
  std::copy(target.begin(), target.end(), rest.begin());
  if (beyond.q) {
    const float along = Dot(target, *beyond.q);
    for (size_t n = 0; n < kSub; ++n) rest[n] -= along * (*beyond.q)[n];
    beyond.backwardQ = BackwardFilter(impulse, *beyond.q);
  }
  beyond.backwardRest = BackwardFilter(impulse, rest);
  return beyond;
}

CodebookScan ShortlistOf(const FilteredCodebook& codebook, SubframeView target, const TargetBeyond& beyond,
                         size_t count) {
  const ScaledCodebook& table = Scaled(codebook.codebook);
  CodebookScan scan = EmptyScan(codebook, target);
  std::array<float, kCodebookVectors> correlation;
  CorrelateAll(table, beyond.backwardRest, correlation);
  // Ranked against the whole energies, which are at least those outside q:
  // the vectors whose scores rise most by taking q out are those that q
  // already explains, and rarely the best.
  const Positions best =
      BestPositions(correlation.data(), codebook.energy.data(), AllVectors().data(), kCodebookVectors, count);
  for (const uint16_t k : best.Span()) {
    scan.vectors[scan.size] = k + 1u;
    scan.correlation[scan.size] = correlation[k];
    scan.energy[scan.size] = codebook.energy[k];
    ++scan.size;
  }
  if (beyond.q) TakeOut(scan, *beyond.q, beyond.backwardQ, 0.0f);
  return scan;
}

}  // namespace

CodebookScan ShortlistBeyond(const FilteredCodebook& codebook, SubframeView target, SubframeView filtered,
                             size_t count) {
  return ShortlistOf(codebook, target, BackwardFilterBeyond(codebook.impulse, target, filtered), count);
}

std::array<CodebookScan, 2> ShortlistsBeyond(const FilteredCodebook& first, const FilteredCodebook& second,
                                             SubframeView target, SubframeView filtered, size_t count) {
  const TargetBeyond beyond = BackwardFilterBeyond(first.impulse, target, filtered);
  return {ShortlistOf(first, target, beyond, count), ShortlistOf(second, target, beyond, count)};
}

CodebookScan ScanVectorsBeyond(const FilteredCodebook& codebook, std::span<const uint32_t> vectors,
                               SubframeView target, SubframeView filtered) {
  CodebookScan scan = EmptyScan(codebook, target);
  std::copy(vectors.begin(), vectors.end(), scan.vectors.begin());
  scan.size = vectors.size();
  CorrelateListed(Scaled(codebook.codebook), vectors, BackwardFilter(codebook.impulse, target), scan.correlation.data());
  for (size_t k = 0; k < scan.size; ++k) scan.energy[k] = codebook.energy[vectors[k] - 1];
  ExcludeContribution(scan, filtered);
  return scan;
}

void ExcludeContribution(CodebookScan& scan, SubframeView filtered) {
  if (scan.basisSize == scan.basis.size()) return;
  const std::optional<Subframe> q = DirectionBeyond(filtered, std::span(scan.basis.data(), scan.basisSize));
  if (q) TakeOut(scan, *q, Dot(scan.target, *q));
}

std::vector<CodebookCandidate> BestVectors(const CodebookScan& scan, size_t count) {
  std::vector<CodebookCandidate> best;
  const Positions positions = BestPositions(scan.correlation.data(), scan.energy.data(), scan.vectors.data(), scan.size,
                                            std::max<size_t>(count, 1));
  for (size_t k : positions.Span()) {
    CodebookCandidate candidate;
    candidate.vectorNumber = scan.vectors[k];
    candidate.score = Score(scan.correlation[k], scan.energy[k]);
    ConvolveFromRest(scan.impulse, CodebookVector(scan.codebook, candidate.vectorNumber), candidate.filtered);
    best.push_back(candidate);
  }
  if (positions.count > 4) {
    std::sort(best.begin(), best.end(), [](const CodebookCandidate& a, const CodebookCandidate& b) {
      return a.score != b.score ? a.score > b.score : a.vectorNumber < b.vectorNumber;
    });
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
