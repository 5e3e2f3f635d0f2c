// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Vector code paths. Each vectorised stage keeps its portable code beside its
// vector code; the build option RUV_SIMD (on by default) compiles the x86
// paths where the target is x86-64, and vector_path.h chooses among them at
// run time. SSE2 is the x86-64 baseline; the SSSE3 and AVX2 paths are
// functions compiled for those extensions (the attributes below) and run only
// where the CPU has them.
#pragma once

#include <cstdint>

#if defined(RUV_SIMD) && RUV_SIMD && defined(__x86_64__) && defined(__SSE2__)
#define RUV_SIMD_X86 1
#include <immintrin.h>
#define RUV_TARGET_SSSE3 __attribute__((target("ssse3")))
#define RUV_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define RUV_SIMD_X86 0
#endif

// WebAssembly's 128-bit SIMD, where the module is built with it (-msimd128):
// fixed when the module is built, so there is no choice at run time.
#if defined(RUV_SIMD) && RUV_SIMD && defined(__wasm_simd128__)
#define RUV_SIMD_WASM 1
#include <wasm_simd128.h>
#else
#define RUV_SIMD_WASM 0
#endif

namespace ruv {

#if RUV_SIMD_X86
// Sum of the four 32-bit lanes, modulo 2^32.
inline int32_t HorizontalSum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}
#endif

}  // namespace ruv
