// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// FrameParams: the dequantised parameters of one frame, written by the frame
// parser and the LSP conversion, read by excitation and synthesis.
#pragma once

#include <array>
#include <cstdint>

#include "ruv_format.h"

namespace ruv {

inline constexpr int kSubframes = 4;
inline constexpr int kSubframeLength = 60;
inline constexpr int kFrameLength = kSubframes * kSubframeLength;  // 240 samples, 30 ms
inline constexpr int kLspCount = 10;
inline constexpr int kLpcOrder = 10;
static_assert(kSubframes == RUV_SUBFRAMES && kFrameLength == RUV_FRAME_SAMPLES);

// One subframe's LPC coefficients a_0 ... a_10 of A(z), Q12; a_0 is 4096.
using LpcSet = std::array<int32_t, kLpcOrder + 1>;
using LpcSets = std::array<LpcSet, kSubframes>;
using LspIndices = std::array<uint32_t, kLspCount>;

struct FrameParams {
  std::array<uint32_t, kSubframes> fixedPresent;    // mode 2: subframe carries codebook data
  std::array<uint32_t, kSubframes> codebookAIndex;  // 1..512
  std::array<int32_t, kSubframes> codebookAGain;    // CodebookGainTable value
  std::array<uint32_t, kSubframes> pitchLag;        // integer part * 256 + twelfths
  std::array<int32_t, kSubframes> pitchGain;        // Q14
  LpcSets lpc;                                      // Q12, one set per subframe
  std::array<int32_t, kSubframes> codebookBGain;    // CodebookGainTable value
  std::array<uint32_t, kSubframes> codebookBIndex;  // 1..512
};

}  // namespace ruv
