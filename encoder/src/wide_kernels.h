// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The encoder's float kernels in two builds: the x86-64 baseline (SSE2) and
// 256-bit AVX2 lanes, chosen at run time with the decoder's vector path (the
// baseline alone where the build or the CPU has no AVX2, and on other CPUs).
// Each kernel has one body, compiled into both: elementwise multiply-adds in
// a fixed order, built without contraction into fused multiply-adds, so that
// both builds give the same results to the bit and the encoder's output does
// not depend on the CPU.
#pragma once

#include "fixed/vector_path.h"

#if defined(__x86_64__)
#define RUV_ENCODER_WIDE_KERNELS 1
#include <immintrin.h>
#else
#define RUV_ENCODER_WIDE_KERNELS 0
#endif

namespace ruv::encoder {

// Whether the AVX2 build of the kernels runs.
inline bool WideKernels() { return ActiveVectorPath() == VectorPath::kAvx2; }

#if RUV_ENCODER_WIDE_KERNELS
// The sum of a register's eight lanes in the order of CombinePartialSums
// (subframe_filters.h): halves first, then ((0 + 2) + (1 + 3)).
[[gnu::target("avx2")]] inline float HorizontalSum(__m256 acc) {
  const __m128 halves = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
  const __m128 pairs = _mm_add_ps(halves, _mm_movehl_ps(halves, halves));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}
#endif

}  // namespace ruv::encoder
