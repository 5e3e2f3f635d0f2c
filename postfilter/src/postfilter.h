// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The listener's postfilter, frame by frame on decoded 8000 Hz speech:
//
//   residual  r = A(z / 0.55) s          the speech's own predictor, spread
//   pitch     r' = (r + g r(n - T)) / (1 + g)   emphasis of the harmonics
//   formants  y = r' / A(z / 0.75)       peaks kept, valleys between deepened
//   tilt      t = y + mu y(n - 1)        undoes the low-pass tilt of the above
//   loudness  out = gain t               the input's energy, smoothed
//
// A(z) is analysed from the decoded speech itself (a 15 ms window ending at
// each 7.5 ms subframe's end), T and g from the residual's correlation over
// the past 147 samples. Integer arithmetic throughout, so that the output is
// the same bytes everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "speech_analysis.h"

namespace ruv::postfilter {

inline constexpr int kFrameSamples = 240;
inline constexpr int kSubframeSamples = 60;
inline constexpr int kMinPitchLag = 20;
inline constexpr int kMaxPitchLag = 147;

struct PostfilterState {
  std::array<int16_t, kAnalysisLength> pastSpeech{};  // the input just before this frame, oldest first
  std::array<int32_t, kMaxPitchLag> pastResidual{};   // the residual before this subframe (Q3), oldest first
  std::array<int32_t, kOrder> synthesisMemory{};      // last outputs of 1 / A(z / 0.75) (Q3), newest first
  int32_t gainQ12 = 4096;                             // loudness gain at the last sample
};

// Postfilters one frame in place.
void PostfilterFrame(PostfilterState& state, std::span<int16_t, kFrameSamples> frame);

}  // namespace ruv::postfilter
