// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "speech_analysis.h"

#include <bit>

#include "fixed/fixed_math.h"

namespace ruv::postfilter {
namespace {

// Parabolic (Welch) window over the analysis length, Q15:
// w[n] = 1 - ((2n + 1 - N) / N)^2, from the formula at compile time.
constexpr std::array<int32_t, kAnalysisLength> MakeWindow() {
  std::array<int32_t, kAnalysisLength> w{};
  constexpr int64_t n2 = int64_t{kAnalysisLength} * kAnalysisLength;
  for (int n = 0; n < kAnalysisLength; ++n) {
    const int64_t d = 2 * n + 1 - kAnalysisLength;
    w[static_cast<size_t>(n)] = static_cast<int32_t>(32768 - (d * d * 32768 + n2 / 2) / n2);
  }
  return w;
}
constexpr std::array<int32_t, kAnalysisLength> kWindowQ15 = MakeWindow();
static_assert(kWindowQ15[0] == kWindowQ15[kAnalysisLength - 1] && kWindowQ15[kAnalysisLength / 2] > 32700);

// The autocorrelation is brought to this scale (r[0] in [2^23, 2^24)) before
// the recursion, so that every product of the recursion fits in 64 bits.
constexpr int kNormalBits = 24;
// Predictor coefficients inside the recursion: Q24.
constexpr int kCoefficientBits = 24;

// A white floor 1/8192 (-39 dB) under the spectrum, and a lag window
// 1 - 0.00111 k^2 (the first terms of a Gaussian of 60 Hz at 8000 Hz,
// exp(-0.5 (2 pi 60 k / 8000)^2)), which widens sharp peaks.
constexpr int kNoiseFloorShift = 13;
constexpr int32_t LagWindowQ15(int k) { return 32768 - 36 * k * k; }

int BitLength(int64_t x) { return 64 - std::countl_zero(static_cast<uint64_t>(x)); }

}  // namespace

std::array<int64_t, kOrder + 1> WindowedAutocorrelation(std::span<const int16_t, kAnalysisLength> speech) {
  std::array<int32_t, kAnalysisLength> windowed{};
  for (size_t n = 0; n < windowed.size(); ++n) {
    windowed[n] = static_cast<int32_t>(ShiftRightRound(int64_t{speech[n]} * kWindowQ15[n], 15));
  }
  std::array<int64_t, kOrder + 1> r{};
  for (size_t k = 0; k <= kOrder; ++k) {
    int64_t sum = 0;  // at most 120 products of two 16-bit values
    for (size_t n = k; n < windowed.size(); ++n) sum += int64_t{windowed[n]} * windowed[n - k];
    r[k] = sum;
  }
  return r;
}

LpcQ12 LevinsonDurbin(const std::array<int64_t, kOrder + 1>& r) {
  std::array<int64_t, kOrder + 1> a{};
  a[0] = int64_t{1} << kCoefficientBits;
  int64_t error = r[0];
  for (int i = 1; i <= kOrder && error > 0; ++i) {
    int64_t acc = r[static_cast<size_t>(i)] * (int64_t{1} << kCoefficientBits);
    for (int j = 1; j < i; ++j) acc += a[static_cast<size_t>(j)] * r[static_cast<size_t>(i - j)];
    const int64_t k = -acc / error;  // reflection coefficient, Q24
    if (k >= (int64_t{1} << kCoefficientBits) || k <= -(int64_t{1} << kCoefficientBits)) break;
    std::array<int64_t, kOrder + 1> next = a;
    for (int j = 1; j < i; ++j) {
      next[static_cast<size_t>(j)] += ShiftRightRound(k * a[static_cast<size_t>(i - j)], kCoefficientBits);
    }
    next[static_cast<size_t>(i)] = k;
    a = next;
    error -= ShiftRightRound(error * ShiftRightRound(k * k, kCoefficientBits), kCoefficientBits);
  }
  LpcQ12 out{};
  for (size_t j = 0; j <= kOrder; ++j) {
    out[j] = ClampTo(ShiftRightRound(a[j], kCoefficientBits - 12), -(1 << 30), 1 << 30);
  }
  return out;
}

LpcQ12 AnalyseSpeech(std::span<const int16_t, kAnalysisLength> speech) {
  std::array<int64_t, kOrder + 1> r = WindowedAutocorrelation(speech);
  if (r[0] <= 0) {
    LpcQ12 flat{};
    flat[0] = 4096;
    return flat;
  }
  // To the working scale, up or down (r[0] < 2^38, so a left shift fits).
  const int shift = BitLength(r[0]) - kNormalBits;
  for (int64_t& v : r) v = shift > 0 ? v >> shift : v * (int64_t{1} << -shift);
  r[0] += r[0] >> kNoiseFloorShift;
  for (int k = 1; k <= kOrder; ++k) r[static_cast<size_t>(k)] = (r[static_cast<size_t>(k)] * LagWindowQ15(k)) >> 15;
  return LevinsonDurbin(r);
}

}  // namespace ruv::postfilter
