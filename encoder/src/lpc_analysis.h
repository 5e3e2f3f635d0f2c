// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Short-term spectral analysis of the input: windowed autocorrelation, lag
// window and Levinson-Durbin recursion.
#pragma once

#include <array>
#include <span>

namespace ruv::encoder {

inline constexpr int kOrder = 10;
// A(z) = a[0] + a[1] z^-1 + ... + a[10] z^-10 with a[0] = 1.
using LpcPolynomial = std::array<double, kOrder + 1>;
using Autocorrelation = std::array<double, kOrder + 1>;

// Samples under the analysis window: one frame, centred on the frame's end,
// where the frame's LSPs carry most weight in the decoder's interpolation.
inline constexpr int kAnalysisWindowLength = 240;

// Autocorrelation, lags 0..10, of `segment` under a Hamming window.
Autocorrelation WindowedAutocorrelation(std::span<const float, kAnalysisWindowLength> segment);

// Gaussian lag window (30 Hz) and a -40 dB white-noise floor: widens the
// sharpest formant peaks a little, so that quantised filters stay damped.
void ApplyLagWindow(Autocorrelation& r);

// Predictor from the autocorrelation; the flat filter when r[0] is zero or the
// recursion meets a non-positive prediction error.
LpcPolynomial LevinsonDurbin(const Autocorrelation& r);

// The whole chain for one analysis segment.
LpcPolynomial AnalyseSpectrum(std::span<const float, kAnalysisWindowLength> segment);

}  // namespace ruv::encoder
