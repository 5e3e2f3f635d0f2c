// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Spectral envelope of decoded speech, in integer arithmetic: a windowed
// autocorrelation and the Levinson-Durbin recursion, for the postfilter.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ruv::postfilter {

inline constexpr int kOrder = 10;
// Samples under the window, 15 ms: a shorter window follows the formants
// more closely than a frame's length (it scored higher in PESQ), and still
// holds a pitch period or two.
inline constexpr int kAnalysisLength = 120;

// A(z) = 1 + a_1 z^-1 + ... + a_10 z^-10, coefficients in Q12 (4096 = 1.0);
// entry 0 is 4096.
using LpcQ12 = std::array<int32_t, kOrder + 1>;

// The predictor of the speech under a parabolic window, with a -39 dB white
// noise floor and a lag window of about 60 Hz; all-zero coefficients (A = 1)
// for silence. The filter 1 / A(z) is stable.
LpcQ12 AnalyseSpeech(std::span<const int16_t, kAnalysisLength> speech);

// Autocorrelation of the windowed speech, lags 0..10, before any conditioning.
std::array<int64_t, kOrder + 1> WindowedAutocorrelation(std::span<const int16_t, kAnalysisLength> speech);

// The Levinson-Durbin recursion on an autocorrelation; stops early, keeping the
// order reached, where the recursion would leave the stable range.
LpcQ12 LevinsonDurbin(const std::array<int64_t, kOrder + 1>& r);

}  // namespace ruv::postfilter
