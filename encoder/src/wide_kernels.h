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
#else
#define RUV_ENCODER_WIDE_KERNELS 0
#endif

namespace ruv::encoder {

// Whether the AVX2 build of the kernels runs.
inline bool WideKernels() { return ActiveVectorPath() == VectorPath::kAvx2; }

}  // namespace ruv::encoder
