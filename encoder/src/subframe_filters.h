// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Floating-point filters of one subframe: the perceptual weighting filter, the
// weighted synthesis filter's impulse response and the decoder filter's ringing.
#pragma once

#include <array>
#include <span>

#include "frame/frame_params.h"
#include "frame/lpc_synthesis.h"
#include "lpc_analysis.h"

namespace ruv::encoder {

inline constexpr int kSub = kSubframeLength;
using Subframe = std::array<float, kSub>;
using SubframeView = std::span<const float, kSub>;
// Coefficients c[0..10] of a polynomial in z^-1, c[0] = 1.
using Polynomial = std::array<float, kOrder + 1>;

// A(z / gamma): coefficient k scaled by gamma^k.
Polynomial ScalePolynomial(const LpcPolynomial& a, double gamma);

// The decoder's Q12 coefficient set as a polynomial.
Polynomial DecoderPolynomial(const LpcSet& lpcQ12);

// Memory of a pole-zero filter across subframes: the last ten inputs and
// outputs, newest first.
struct PoleZeroMemory {
  std::array<float, kOrder> input{};
  std::array<float, kOrder> output{};
};

// y = N(z) / D(z) x, continuing from `memory`, which is advanced.
void FilterPoleZero(const Polynomial& numerator, const Polynomial& denominator, PoleZeroMemory& memory,
                    SubframeView x, std::span<float, kSub> y);

// The filters below that run up to four subframes side by side (a frame's
// four, or mode 1's lookahead choices) give each lane the steps of the
// one-subframe form, so that it gets the same figures, while the
// recursions' chains advance four at a time.
inline constexpr size_t kFilterLanes = 4;

// First 60 samples of the impulse response of N(z) / (D1(z) D2(z)), for
// four such filters at once (a frame's subframes).
struct ImpulseFilter {
  Polynomial numerator;
  Polynomial d1;
  Polynomial d2;
};
std::array<Subframe, kFilterLanes> ImpulseResponses(const std::array<ImpulseFilter, kFilterLanes>& filters);

// What the decoder's synthesis filter 1/D(z) plays from its memory alone (zero
// excitation), in output steps.
Subframe SynthesisRinging(const Polynomial& denominator, const SynthesisMemory& memory);

// FilterPoleZero and SynthesisRinging of up to four subframes through one
// filter, each lane from its own memory.
void FilterPoleZeroLanes(const Polynomial& numerator, const Polynomial& denominator,
                         std::span<PoleZeroMemory* const> memory, std::span<const Subframe> x, std::span<Subframe> y);
void SynthesisRingingLanes(const Polynomial& denominator, std::span<const SynthesisMemory* const> memory,
                           std::span<Subframe> y);

// y[n] = sum over k <= n of h[n - k] x[k]: filtering from rest.
void ConvolveFromRest(SubframeView h, SubframeView x, std::span<float, kSub> y);

// d[k] = sum over n >= k of x[n] h[n - k]: the target filtered backwards, so that
// the correlation of x with a filtered vector c is the plain dot product d . c.
Subframe BackwardFilter(SubframeView h, SubframeView x);

// Dot product of two subframes, in eight interleaved partial sums (sample n
// into sum n % 8): independent chains that the processor runs side by side,
// and the lanes of one 256-bit register, so that the AVX2 kernels form the
// same sums to the bit. The partial sums are combined as
// ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)), a register's halves added
// and then its pairs (HorizontalSum in wide_kernels.h).
inline constexpr size_t kPartialSums = 8;
inline float CombinePartialSums(const std::array<float, kPartialSums>& acc) {
  const float s0 = acc[0] + acc[4];
  const float s1 = acc[1] + acc[5];
  const float s2 = acc[2] + acc[6];
  const float s3 = acc[3] + acc[7];
  return (s0 + s2) + (s1 + s3);
}

inline float DotProduct(const float* a, const float* b) {
  static_assert(kSub % 4 == 0);
  std::array<float, kPartialSums> acc{};
  size_t n = 0;
  for (; n + kPartialSums <= kSub; n += kPartialSums) {
    for (size_t j = 0; j < kPartialSums; ++j) acc[j] += a[n + j] * b[n + j];
  }
  for (size_t j = 0; n + j < kSub; ++j) acc[j] += a[n + j] * b[n + j];
  return CombinePartialSums(acc);
}

inline float Dot(SubframeView a, SubframeView b) { return DotProduct(a.data(), b.data()); }

}  // namespace ruv::encoder
