// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "fixed/vector_path.h"

#include <atomic>

#include "fixed/simd.h"

#if RUV_SIMD_X86
#include <cpuid.h>
#endif

namespace ruv {
namespace {

// Works out from CPUID which vector path the CPU can run and caches the answer in one atomic byte,
// which ActiveVectorPath reads. The byte starts at a marker outside the enum's values, and the
// first call replaces it. ForceVectorPath overwrites it with no support check, while
// VectorPathSupported ignores it and queries the CPU again.
constexpr uint8_t kNotChosen = 0xFF;

// Constant-initialised, so the first call from any thread finds it ready.
std::atomic<uint8_t> chosenPath{kNotChosen};

#if RUV_SIMD_X86
constexpr uint32_t kCpuidSsse3 = 1u << 9;     // leaf 1, ecx
constexpr uint32_t kCpuidOsxsave = 1u << 27;  // leaf 1, ecx: the OS saves extended state
constexpr uint32_t kCpuidAvx = 1u << 28;      // leaf 1, ecx
constexpr uint32_t kCpuidAvx2 = 1u << 5;      // leaf 7 subleaf 0, ebx
constexpr uint64_t kXmmYmmState = 0x6;        // XCR0 bits: SSE and AVX registers kept on switches

uint64_t ExtendedStateMask() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

VectorPath BestX86Path() {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return VectorPath::kSse2;
  const bool ssse3 = (c & kCpuidSsse3) != 0;
  // The OSXSAVE test must come before ExtendedStateMask, since xgetbv faults without it. Both
  // state bits are needed: a mask of 0x3 & 0x6 gives 0x2, so AVX2 is refused.
  const bool avxState = (c & kCpuidOsxsave) != 0 && (c & kCpuidAvx) != 0 &&
                        (ExtendedStateMask() & kXmmYmmState) == kXmmYmmState;
  uint32_t b7 = 0;
  // Without leaf 7, b7 is 0, which rules out AVX2 but still allows SSSE3.
  if (__get_cpuid_count(7, 0, &a, &b7, &c, &d) == 0) b7 = 0;
  if (ssse3 && avxState && (b7 & kCpuidAvx2) != 0) return VectorPath::kAvx2;
  return ssse3 ? VectorPath::kSsse3 : VectorPath::kSse2;
}
#endif

VectorPath BestPath() {
#if RUV_SIMD_X86
  return BestX86Path();
#else
  return VectorPath::kPortable;
#endif
}

}  // namespace

bool VectorPathSupported(VectorPath path) {
  // Relies on the enum's ascending order: if the best is kSsse3 (2), kSse2 (1) passes and kAvx2
  // (3) does not.
  return static_cast<uint8_t>(path) <= static_cast<uint8_t>(BestPath());
}

VectorPath ActiveVectorPath() {
  // Relaxed order is enough because no other data is published through this byte.
  uint8_t path = chosenPath.load(std::memory_order_relaxed);
  if (path == kNotChosen) {
    path = static_cast<uint8_t>(BestPath());
    chosenPath.store(path, std::memory_order_relaxed);
  }
  return static_cast<VectorPath>(path);
}

void ForceVectorPath(VectorPath path) { chosenPath.store(static_cast<uint8_t>(path), std::memory_order_relaxed); }

const char* VectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::kPortable:
      return "portable";
    case VectorPath::kSse2:
      return "sse2";
    case VectorPath::kSsse3:
      return "ssse3";
    case VectorPath::kAvx2:
      return "avx2";
  }
  return "unknown";
}

}  // namespace ruv
