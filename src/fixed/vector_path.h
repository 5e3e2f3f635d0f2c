// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The decoder's vector paths and the choice among them. Every stage with a
// vector path keeps its portable code beside it, and all paths give the same
// output to the bit. The choice is made once per process from what the CPU
// offers (and what the build allows: RUV_SIMD off leaves only the portable
// code); stages ask for it at each call, which costs one load.
#pragma once

#include <cstdint>

namespace ruv {

// In order of preference; each x86 path includes the ones before it.
enum class VectorPath : uint8_t {
  kPortable,  // plain C++, any CPU
  kSse2,      // the x86-64 baseline
  kSsse3,     // adds the rounding high multiply
  kAvx2,      // 256-bit integer lanes
};

inline constexpr VectorPath kAllVectorPaths[] = {VectorPath::kPortable, VectorPath::kSse2, VectorPath::kSsse3,
                                                 VectorPath::kAvx2};

// Whether this build and this CPU can run `path`.
bool VectorPathSupported(VectorPath path);

// The path in use: the best supported one, found on first use. Concurrent
// first uses all find the same value, so there is no race on what is stored.
VectorPath ActiveVectorPath();

// Makes `path` the one in use, for tests and benchmarks that compare paths;
// the caller checks VectorPathSupported first. Not for use while other threads decode.
void ForceVectorPath(VectorPath path);

// A short name for reports: "portable", "sse2", "ssse3", "avx2".
const char* VectorPathName(VectorPath path);

}  // namespace ruv
