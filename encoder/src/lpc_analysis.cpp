// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "lpc_analysis.h"

#include <cmath>
#include <numbers>

#include "wide_kernels.h"

namespace ruv::encoder {
namespace {

// A Gaussian lag window of 30 Hz, narrow enough to keep the formants sharp
// (wider ones, and bandwidth expansion of the poles on top, scored lower in
// PESQ on the speech set); the LSP quantiser's minimum spacing keeps the
// decoded filters stable.
constexpr double kLagWindowHz = 30.0;
constexpr double kSampleRate = 8000.0;
constexpr double kWhiteNoiseFloor = 1.0001;  // r[0] raised by 1e-4: a -40 dB floor

using Window = std::array<double, kAnalysisWindowLength>;

Window MakeHammingWindow() {
  Window window{};
  for (size_t i = 0; i < window.size(); ++i) {
    window[i] = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                       static_cast<double>(window.size() - 1));
  }
  return window;
}

}  // namespace

namespace {

// The lags' sums (wide_kernels.h: built for the x86-64 baseline and for
// AVX2, the same figures in both).
[[gnu::always_inline]] inline Autocorrelation AutocorrelationBody(std::span<const float, kAnalysisWindowLength> segment,
                                                                  const Window& window) {
  // The windowed segment after kOrder zeros, so that every lag's product
  // reaches back into the array: the terms before a lag's first, 0 * x,
  // add zero to a sum that is still +0 and leave it as it is.
  std::array<double, kOrder + kAnalysisWindowLength> padded{};
  for (size_t i = 0; i < segment.size(); ++i) padded[kOrder + i] = segment[i] * window[i];
  // All lags' sums advance sample by sample, each adding its products in
  // the order of the samples: eleven independent chains side by side, where
  // one lag at a time would wait for every addition.
  Autocorrelation r{};
  for (size_t i = kOrder; i < padded.size(); ++i) {
    const double x = padded[i];
    for (size_t k = 0; k <= kOrder; ++k) r[k] += x * padded[i - k];
  }
  return r;
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] Autocorrelation AutocorrelationWide(std::span<const float, kAnalysisWindowLength> segment,
                                                            const Window& window) {
  return AutocorrelationBody(segment, window);
}
#endif

}  // namespace

Autocorrelation WindowedAutocorrelation(std::span<const float, kAnalysisWindowLength> segment) {
  static const Window window = MakeHammingWindow();
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return AutocorrelationWide(segment, window);
#endif
  return AutocorrelationBody(segment, window);
}

void ApplyLagWindow(Autocorrelation& r) {
  r[0] *= kWhiteNoiseFloor;
  for (int k = 1; k <= kOrder; ++k) {
    const double x = 2.0 * std::numbers::pi * kLagWindowHz * k / kSampleRate;
    r[static_cast<size_t>(k)] *= std::exp(-0.5 * x * x);
  }
}

LpcPolynomial LevinsonDurbin(const Autocorrelation& r) {
  LpcPolynomial a{};
  a[0] = 1.0;
  if (!(r[0] > 0.0)) return a;
  double error = r[0];
  for (int i = 1; i <= kOrder; ++i) {
    double acc = r[static_cast<size_t>(i)];
    for (int j = 1; j < i; ++j) acc += a[static_cast<size_t>(j)] * r[static_cast<size_t>(i - j)];
    const double k = -acc / error;
    if (!(std::fabs(k) < 1.0)) break;  // numerically singular: keep the order reached
    LpcPolynomial next = a;
    for (int j = 1; j < i; ++j) next[static_cast<size_t>(j)] = a[static_cast<size_t>(j)] + k * a[static_cast<size_t>(i - j)];
    next[static_cast<size_t>(i)] = k;
    a = next;
    error *= 1.0 - k * k;
    if (!(error > 0.0)) break;
  }
  return a;
}

LpcPolynomial AnalyseSpectrum(std::span<const float, kAnalysisWindowLength> segment) {
  Autocorrelation r = WindowedAutocorrelation(segment);
  ApplyLagWindow(r);
  return LevinsonDurbin(r);
}

}  // namespace ruv::encoder
