// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_encoder/quality_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace ruv::encoder {
namespace {

// Measures how closely decoded 16-bit speech follows its reference. CompareSpeech first takes the
// delay from AlignmentLag, trims both signals to their overlap, then walks it in whole segments,
// gathering an overall SNR, a clamped per-segment SNR and a log-spectral distance. The spectral
// part runs each segment through a window and the FFT, and compares the two power spectra bin by
// bin in dB.
constexpr size_t kFftSize = 256;
constexpr size_t kBins = kFftSize / 2 + 1;
constexpr double kFullScale = 32768.0;
constexpr double kPowerFloor = 1.0;  // keeps empty bins finite; far below any kept segment
constexpr double kIdenticalSnrDb = 99.0;  // overall SNR reported for identical signals

// In-place radix-2 FFT of kFftSize points.
void Fft(std::array<std::complex<double>, kFftSize>& x) {
  // Puts the input in bit-reversed order, as the in-place butterflies need: j counts up from the
  // top bit, so i = 1, 2, 3 gives j = 128, 64, 192. Swapping only when i < j keeps a pair from
  // being swapped back.
  for (size_t i = 1, j = 0; i < kFftSize; ++i) {
    size_t bit = kFftSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= kFftSize; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t start = 0; start < kFftSize; start += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = x[start + k];
        const std::complex<double> v = x[start + k + len / 2] * w;
        x[start + k] = u + v;
        x[start + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Power spectrum of one segment under a Hann window.
std::array<double, kBins> PowerSpectrum(std::span<const int16_t> segment) {
  std::array<std::complex<double>, kFftSize> x{};
  const double n = static_cast<double>(segment.size());
  for (size_t i = 0; i < segment.size(); ++i) {
    // The half-sample offset makes the window symmetric and keeps its end weights above zero.
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / n);
    x[i] = segment[i] * w;
  }
  Fft(x);
  std::array<double, kBins> power{};
  for (size_t k = 0; k < kBins; ++k) power[k] = std::norm(x[k]) + kPowerFloor;
  return power;
}

// Root mean square over the bins of the dB difference: equal segments give 0, and a tenfold power
// ratio in every bin gives 10.
double LogSpectralDistance(std::span<const int16_t> reference, std::span<const int16_t> decoded) {
  const std::array<double, kBins> pr = PowerSpectrum(reference);
  const std::array<double, kBins> pd = PowerSpectrum(decoded);
  double sum = 0.0;
  for (size_t k = 0; k < kBins; ++k) {
    const double d = 10.0 * std::log10(pr[k] / pd[k]);
    sum += d * d;
  }
  return std::sqrt(sum / kBins);
}

}  // namespace

// Only delays of the decoded signal are tried. The strict comparison keeps the smallest lag on a
// tie, so silence or empty input gives 0.
int AlignmentLag(std::span<const int16_t> reference, std::span<const int16_t> decoded) {
  int bestLag = 0;
  double best = -std::numeric_limits<double>::infinity();
  for (int lag = 0; lag <= kMaxAlignmentLag; ++lag) {
    const size_t shift = static_cast<size_t>(lag);
    if (shift >= decoded.size()) break;
    const size_t overlap = std::min(reference.size(), decoded.size() - shift);
    double sum = 0.0;
    for (size_t n = 0; n < overlap; ++n) sum += static_cast<double>(reference[n]) * decoded[n + shift];
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  return bestLag;
}

QualityFigures CompareSpeech(std::span<const int16_t> reference, std::span<const int16_t> decoded) {
  QualityFigures q;
  q.lag = AlignmentLag(reference, decoded);
  const size_t shift = static_cast<size_t>(q.lag);
  const size_t overlap = shift < decoded.size() ? std::min(reference.size(), decoded.size() - shift) : 0;
  const std::span<const int16_t> ref = reference.first(overlap);
  const std::span<const int16_t> dec = decoded.subspan(std::min(shift, decoded.size()), overlap);

  const double floorEnergy = std::pow(10.0, kSegmentFloorDbfs / 10.0) * kFullScale * kFullScale * kSegmentSamples;
  double signal = 0.0;
  double noise = 0.0;
  double segSnrSum = 0.0;
  double lsdSum = 0.0;
  // A tail shorter than a segment is left out of every figure.
  for (size_t start = 0; start + kSegmentSamples <= overlap; start += kSegmentSamples) {
    ++q.segments;
    double s = 0.0;
    double e = 0.0;
    for (size_t n = start; n < start + kSegmentSamples; ++n) {
      const double d = static_cast<double>(ref[n]) - dec[n];
      s += static_cast<double>(ref[n]) * ref[n];
      e += d * d;
    }
    signal += s;
    noise += e;
    // Quiet segments still count in the overall SNR, added above, but not in the per-segment
    // means.
    if (s < floorEnergy) continue;
    ++q.keptSegments;
    // The floor is positive, so s is too here, and only e = 0 needs its own case.
    const double snr = e > 0.0 ? 10.0 * std::log10(s / e) : kMaxSegmentSnrDb;
    segSnrSum += std::clamp(snr, kMinSegmentSnrDb, kMaxSegmentSnrDb);
    lsdSum += LogSpectralDistance(ref.subspan(start, kSegmentSamples), dec.subspan(start, kSegmentSamples));
  }
  if (q.keptSegments > 0) {
    q.segmentalSnrDb = segSnrSum / static_cast<double>(q.keptSegments);
    q.logSpectralDistanceDb = lsdSum / static_cast<double>(q.keptSegments);
  }
  // Without noise, the result is 0 when the signal is silent or no whole segment fits.
  q.snrDb = noise > 0.0 ? 10.0 * std::log10(signal / noise) : (signal > 0.0 ? kIdenticalSnrDb : 0.0);
  return q;
}

}  // namespace ruv::encoder
