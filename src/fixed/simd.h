// Vector code paths. Each vectorised stage keeps its scalar code as the
// reference; the build option RUV_SIMD (on by default) selects the vector path
// where the target has SSE2, and the tests compare both on every golden vector.
#pragma once

#include <cstdint>

#if defined(RUV_SIMD) && RUV_SIMD && defined(__SSE2__)
#define RUV_SIMD_SSE2 1
#include <emmintrin.h>
#else
#define RUV_SIMD_SSE2 0
#endif

namespace ruv {

inline constexpr bool kSimdEnabled = RUV_SIMD_SSE2 != 0;

#if RUV_SIMD_SSE2
// Sum of the four 32-bit lanes, modulo 2^32.
inline int32_t HorizontalSum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}
#endif

}  // namespace ruv
