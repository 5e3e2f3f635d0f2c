// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Waveform fidelity of decoded speech against its original: alignment by
// cross-correlation, segmental and overall SNR, log-spectral distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ruv::encoder {

inline constexpr int kMaxAlignmentLag = 400;     // samples the decoded signal may lag behind
inline constexpr size_t kSegmentSamples = 160;   // 20 ms at 8000 Hz
inline constexpr double kSegmentFloorDbfs = -50.0;  // quieter reference segments are skipped
inline constexpr double kMinSegmentSnrDb = -10.0;
inline constexpr double kMaxSegmentSnrDb = 35.0;

struct QualityFigures {
  int lag = 0;                        // decoded[n + lag] lines up with reference[n]
  double segmentalSnrDb = 0.0;        // mean over kept segments, each clamped
  double snrDb = 0.0;                 // over the whole aligned overlap
  double logSpectralDistanceDb = 0.0; // mean over kept segments
  size_t segments = 0;
  size_t keptSegments = 0;
};

// The lag 0..kMaxAlignmentLag at which the cross-correlation of the two peaks.
int AlignmentLag(std::span<const int16_t> reference, std::span<const int16_t> decoded);

// All figures, after aligning `decoded` to `reference`.
QualityFigures CompareSpeech(std::span<const int16_t> reference, std::span<const int16_t> decoded);

}  // namespace ruv::encoder
