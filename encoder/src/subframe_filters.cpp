// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "subframe_filters.h"

#include <algorithm>
#include <utility>

#include "wide_kernels.h"

namespace ruv::encoder {
namespace {

// Four lanes as one value of the compilers' vector extension (g++ and clang):
// each operation is the same IEEE operation on every lane, one vector
// instruction where the target has them.
using FilterLanes = float __attribute__((vector_size(kFilterLanes * sizeof(float))));

}  // namespace

Polynomial ScalePolynomial(const LpcPolynomial& a, double gamma) {
  Polynomial c{};
  double factor = 1.0;
  for (int k = 0; k <= kOrder; ++k) {
    c[static_cast<size_t>(k)] = static_cast<float>(a[static_cast<size_t>(k)] * factor);
    factor *= gamma;
  }
  return c;
}

Polynomial DecoderPolynomial(const LpcSet& lpcQ12) {
  Polynomial c{};
  c[0] = 1.0f;
  for (int k = 1; k <= kOrder; ++k) c[static_cast<size_t>(k)] = static_cast<float>(lpcQ12[static_cast<size_t>(k)]) / 4096.0f;
  return c;
}

void FilterPoleZero(const Polynomial& numerator, const Polynomial& denominator, PoleZeroMemory& memory,
                    SubframeView x, std::span<float, kSub> y) {
  // Direct form with the memory unrolled in front of the subframe.
  std::array<float, kOrder + kSub> in{};
  std::array<float, kOrder + kSub> out{};
  for (int k = 0; k < kOrder; ++k) {
    in[static_cast<size_t>(kOrder - 1 - k)] = memory.input[static_cast<size_t>(k)];
    out[static_cast<size_t>(kOrder - 1 - k)] = memory.output[static_cast<size_t>(k)];
  }
  std::copy(x.begin(), x.end(), in.begin() + kOrder);
  // The zeros' products first, for the whole subframe at once (they do not
  // wait for any output): one row per tap.
  std::array<std::array<float, kSub>, kOrder + 1> zeroTerms;
  for (size_t k = 1; k <= kOrder; ++k) {
    for (size_t n = 0; n < kSub; ++n) zeroTerms[k][n] = numerator[k] * in[kOrder + n - k];
  }
  for (int n = 0; n < kSub; ++n) {
    const size_t t = static_cast<size_t>(kOrder + n);
    // Oldest terms first: only the last two wait for the previous output,
    // so consecutive samples overlap in the processor.
    float acc = in[t];
    for (size_t k = kOrder; k >= 1; --k) acc += zeroTerms[k][static_cast<size_t>(n)] - denominator[k] * out[t - k];
    out[t] = acc;
    y[static_cast<size_t>(n)] = acc;
  }
  for (int k = 0; k < kOrder; ++k) {
    memory.input[static_cast<size_t>(k)] = in[static_cast<size_t>(kOrder + kSub - 1 - k)];
    memory.output[static_cast<size_t>(k)] = out[static_cast<size_t>(kOrder + kSub - 1 - k)];
  }
}

std::array<Subframe, kFilterLanes> ImpulseResponses(const std::array<ImpulseFilter, kFilterLanes>& filters) {
  // 1/(D1 D2) as one all-pole filter of order 20.
  std::array<FilterLanes, 2 * kOrder + 1> d{};
  for (size_t i = 0; i <= kOrder; ++i) {
    for (size_t j = 0; j <= kOrder; ++j) {
      for (size_t lane = 0; lane < kFilterLanes; ++lane) d[i + j][lane] += filters[lane].d1[i] * filters[lane].d2[j];
    }
  }
  std::array<FilterLanes, kSub> h{};
  for (int n = 0; n < kSub; ++n) {
    FilterLanes acc{};
    if (n <= kOrder) {
      for (size_t lane = 0; lane < kFilterLanes; ++lane) acc[lane] = filters[lane].numerator[static_cast<size_t>(n)];
    }
    for (int k = std::min(n, 2 * kOrder); k >= 1; --k) acc -= d[static_cast<size_t>(k)] * h[static_cast<size_t>(n - k)];
    h[static_cast<size_t>(n)] = acc;
  }
  std::array<Subframe, kFilterLanes> responses;
  for (size_t lane = 0; lane < kFilterLanes; ++lane) {
    for (size_t n = 0; n < kSub; ++n) responses[lane][n] = h[n][lane];
  }
  return responses;
}

Subframe SynthesisRinging(const Polynomial& denominator, const SynthesisMemory& memory) {
  std::array<float, kOrder + kSub> out{};
  for (int k = 0; k < kOrder; ++k) out[static_cast<size_t>(kOrder - 1 - k)] = static_cast<float>(memory[static_cast<size_t>(k)]);
  Subframe y{};
  for (int n = 0; n < kSub; ++n) {
    const size_t t = static_cast<size_t>(kOrder + n);
    float acc = 0.0f;
    for (size_t k = kOrder; k >= 1; --k) acc -= denominator[k] * out[t - k];
    out[t] = acc;
    y[static_cast<size_t>(n)] = acc;
  }
  return y;
}

void FilterPoleZeroLanes(const Polynomial& numerator, const Polynomial& denominator,
                         std::span<PoleZeroMemory* const> memory, std::span<const Subframe> x, std::span<Subframe> y) {
  const size_t lanes = std::min(memory.size(), kFilterLanes);
  std::array<FilterLanes, kOrder + kSub> in{};
  std::array<FilterLanes, kOrder + kSub> out{};
  for (size_t lane = 0; lane < lanes; ++lane) {
    for (size_t k = 0; k < kOrder; ++k) {
      in[kOrder - 1 - k][lane] = memory[lane]->input[k];
      out[kOrder - 1 - k][lane] = memory[lane]->output[k];
    }
    for (size_t n = 0; n < kSub; ++n) in[kOrder + n][lane] = x[lane][n];
  }
  std::array<std::array<FilterLanes, kSub>, kOrder + 1> zeroTerms;
  for (size_t k = 1; k <= kOrder; ++k) {
    for (size_t n = 0; n < kSub; ++n) zeroTerms[k][n] = numerator[k] * in[kOrder + n - k];
  }
  for (size_t n = 0; n < kSub; ++n) {
    const size_t t = kOrder + n;
    FilterLanes acc = in[t];
    for (size_t k = kOrder; k >= 1; --k) acc += zeroTerms[k][n] - denominator[k] * out[t - k];
    out[t] = acc;
  }
  for (size_t lane = 0; lane < lanes; ++lane) {
    for (size_t n = 0; n < kSub; ++n) y[lane][n] = out[kOrder + n][lane];
    for (size_t k = 0; k < kOrder; ++k) {
      memory[lane]->input[k] = in[kOrder + kSub - 1 - k][lane];
      memory[lane]->output[k] = out[kOrder + kSub - 1 - k][lane];
    }
  }
}

void SynthesisRingingLanes(const Polynomial& denominator, std::span<const SynthesisMemory* const> memory,
                           std::span<Subframe> y) {
  const size_t lanes = std::min(memory.size(), kFilterLanes);
  std::array<FilterLanes, kOrder + kSub> out{};
  for (size_t lane = 0; lane < lanes; ++lane) {
    for (size_t k = 0; k < kOrder; ++k) out[kOrder - 1 - k][lane] = static_cast<float>((*memory[lane])[k]);
  }
  for (size_t n = 0; n < kSub; ++n) {
    const size_t t = kOrder + n;
    FilterLanes acc{};
    for (size_t k = kOrder; k >= 1; --k) acc -= denominator[k] * out[t - k];
    out[t] = acc;
  }
  for (size_t lane = 0; lane < lanes; ++lane) {
    for (size_t n = 0; n < kSub; ++n) y[lane][n] = out[kOrder + n][lane];
  }
}

namespace {

[[gnu::always_inline]] inline void ConvolveFromRestBody(SubframeView h, SubframeView x, std::span<float, kSub> y) {
  // Sum of shifted, scaled impulse responses, the response read from a copy
  // with kSub zeros in front, so that every pass runs over all kSub outputs:
  // fixed-length multiply-adds that the compiler vectorises.
  std::array<float, 2 * kSub> padded{};
  std::copy(h.begin(), h.end(), padded.begin() + kSub);
  std::array<float, kSub> acc{};
  for (size_t k = 0; k < kSub; ++k) {
    const float xk = x[k];
    if (xk == 0.0f) continue;
    const float* shifted = padded.data() + kSub - k;
    for (size_t n = 0; n < kSub; ++n) acc[n] += xk * shifted[n];
  }
  std::copy(acc.begin(), acc.end(), y.begin());
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void ConvolveFromRestWide(SubframeView h, SubframeView x, std::span<float, kSub> y) { return ConvolveFromRestBody(h, x, y); }
#endif

}  // namespace

void ConvolveFromRest(SubframeView h, SubframeView x, std::span<float, kSub> y) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return ConvolveFromRestWide(h, x, y);
#endif
  return ConvolveFromRestBody(h, x, y);
}

namespace {

[[gnu::always_inline]] inline Subframe BackwardFilterBody(SubframeView h, SubframeView x) {
  // d[k] = sum over j of h[j] x[j + k], with x read from a copy with zeros
  // after it: one fixed-length multiply-add over all k per tap.
  std::array<float, 2 * kSub> padded{};
  std::copy(x.begin(), x.end(), padded.begin());
  Subframe d{};
  for (size_t j = 0; j < kSub; ++j) {
    const float hj = h[j];
    const float* from = padded.data() + j;
    for (size_t k = 0; k < kSub; ++k) d[k] += hj * from[k];
  }
  return d;
}

#if RUV_ENCODER_WIDE_KERNELS
// The wide backward filter holds the 60 outputs in eight registers of eight
// (lanes 60 to 63 are spare) and leaves out the registers that a tap would
// add only zero products to: those change no sum (a sum starts at +0 and
// never turns -0), so every output gets the products of the form above in
// their order, to the bit. (The convolution gains nothing from the same:
// each output's chain of additions, not their number, sets its time.)
constexpr size_t kRegisters = 8;
struct Registers {
  __m256 v[kRegisters];
};

[[gnu::target("avx2")]] void StoreOutputs(const Registers& acc, std::span<float, kSub> y) {
  alignas(32) std::array<float, 8 * kRegisters> out;
  for (size_t r = 0; r < kRegisters; ++r) _mm256_store_ps(out.data() + 8 * r, acc.v[r]);
  std::copy(out.begin(), out.begin() + kSub, y.begin());
}

// The taps of BackwardFilterBody whose last sample of x falls in register
// Last, in their order: tap j reads x up to output 59 - j, so registers after
// Last would get only zero products.
template <size_t Last>
[[gnu::target("avx2"), gnu::always_inline]] inline void AddTapsUpTo(const float* padded, SubframeView h, Registers& acc) {
  constexpr size_t kLastTap = kSub - 1 - 8 * Last;
  constexpr size_t kFirstTap = kLastTap >= 7 ? kLastTap - 7 : 0;
#pragma GCC unroll 8
  for (size_t j = kFirstTap; j <= kLastTap; ++j) {
    const __m256 hj = _mm256_set1_ps(h[j]);
#pragma GCC unroll 8
    for (size_t r = 0; r <= Last; ++r) acc.v[r] = _mm256_add_ps(acc.v[r], _mm256_mul_ps(hj, _mm256_loadu_ps(padded + j + 8 * r)));
  }
}

template <size_t... Step>
[[gnu::target("avx2"), gnu::always_inline]] inline void AddAllTaps(const float* padded, SubframeView h, Registers& acc,
                                                                   std::index_sequence<Step...>) {
  // Taps in rising order: their last registers fall.
  (AddTapsUpTo<kRegisters - 1 - Step>(padded, h, acc), ...);
}

[[gnu::target("avx2")]] Subframe BackwardFilterWide(SubframeView h, SubframeView x) {
  static_assert(kSub - 1 - 8 * (kRegisters - 1) <= 7, "the first taps reach the last register");
  alignas(32) std::array<float, 2 * kSub + 8> padded{};
  std::copy(x.begin(), x.end(), padded.begin());
  Registers acc;
  for (__m256& r : acc.v) r = _mm256_setzero_ps();
  AddAllTaps(padded.data(), h, acc, std::make_index_sequence<kRegisters>());
  Subframe d;
  StoreOutputs(acc, d);
  return d;
}
#endif

}  // namespace

Subframe BackwardFilter(SubframeView h, SubframeView x) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return BackwardFilterWide(h, x);
#endif
  return BackwardFilterBody(h, x);
}

}  // namespace ruv::encoder
