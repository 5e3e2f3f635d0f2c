// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "concealment.h"

#include <algorithm>

namespace ruvfile {
namespace {

// Pitch gain codes: code 6 is a gain of 0, codes above it rise to about 2.0
// (Q14 32621); code 19 is 0.88 (Q14 14434), the most a lost frame keeps, so
// that repeating the last pitch period cannot build up.
constexpr uint32_t kZeroPitchGainCode = 6;
constexpr uint32_t kMaxConcealedPitchGainCode = 19;
// Codebook gain codes are symmetric around 15.5: 15 and 16 are the smallest
// magnitudes (-8 and +8), 0 and 31 the largest.
constexpr uint32_t kSmallestNegativeGainCode = 15;
constexpr uint32_t kSmallestPositiveGainCode = 16;
// Codes taken off per lost frame.
constexpr uint32_t kPitchGainStep = 2;
constexpr uint32_t kCodebookGainStep = 2;

uint32_t StepDownPitchGain(uint32_t code, uint32_t lost) {
  if (code <= kZeroPitchGainCode) return kZeroPitchGainCode;  // negative or zero gain: none
  const uint32_t held = std::min(code, kMaxConcealedPitchGainCode);
  const uint32_t step = kPitchGainStep * lost;
  return held - kZeroPitchGainCode > step ? held - step : kZeroPitchGainCode;
}

uint32_t StepDownCodebookGain(uint32_t code, uint32_t lost) {
  const uint32_t step = kCodebookGainStep * (lost + 1);
  if (code >= kSmallestPositiveGainCode) return code - kSmallestPositiveGainCode > step ? code - step : kSmallestPositiveGainCode;
  return kSmallestNegativeGainCode - code > step ? code + step : kSmallestNegativeGainCode;
}

// A 9-bit codebook vector code from a linear congruential sequence (the
// constants of Numerical Recipes' ranqd1), its top bits being the best mixed.
uint32_t NextVectorCode(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 23;
}

int32_t SampleAt(const uint8_t* pcm, size_t i, bool eightBit) {
  if (eightBit) return int32_t{pcm[i]} - 128;
  return static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
}

void StoreSample(uint8_t* pcm, size_t i, bool eightBit, int32_t value) {
  if (eightBit) {
    pcm[i] = static_cast<uint8_t>(value + 128);
    return;
  }
  const uint16_t bits = static_cast<uint16_t>(value);
  pcm[2 * i] = static_cast<uint8_t>(bits & 0xFF);
  pcm[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

FrameCodes ConcealedFrameCodes(const FrameCodes& lastGood, uint32_t lost, uint32_t& seed) {
  FrameCodes codes = lastGood;
  for (size_t s = 0; s < 4; ++s) {
    codes.pitchGain[s] = StepDownPitchGain(lastGood.pitchGain[s], lost);
    codes.codebookAGain[s] = StepDownCodebookGain(lastGood.codebookAGain[s], lost);
    codes.codebookBGain[s] = StepDownCodebookGain(lastGood.codebookBGain[s], lost);
    codes.codebookA[s] = NextVectorCode(seed);
    codes.codebookB[s] = NextVectorCode(seed);
  }
  return codes;
}

FrameCodes QuietFrameCodes() {
  FrameCodes codes;
  codes.pitchGain.fill(kZeroPitchGainCode);
  codes.codebookAGain.fill(kSmallestPositiveGainCode);
  codes.codebookBGain.fill(kSmallestPositiveGainCode);
  return codes;
}

void FadeConcealedFrame(uint8_t* pcm, size_t samples, bool eightBit, uint32_t lost, uint32_t peakLimit) {
  if (samples == 0) return;
  // Gain in units of 1 / (kFadeFrames * samples): (kFadeFrames - lost) * samples - n at sample n.
  const int64_t full = int64_t{kFadeFrames} * static_cast<int64_t>(samples);
  const int64_t start = lost >= kFadeFrames ? 0 : int64_t{kFadeFrames - lost} * static_cast<int64_t>(samples);
  int32_t peak = 0;
  for (size_t n = 0; n < samples; ++n) {
    const int64_t gain = std::max<int64_t>(start - static_cast<int64_t>(n), 0);
    // Truncation towards zero never raises a magnitude.
    const int32_t faded = static_cast<int32_t>(int64_t{SampleAt(pcm, n, eightBit)} * gain / full);
    StoreSample(pcm, n, eightBit, faded);
    peak = std::max(peak, faded < 0 ? -faded : faded);
  }
  if (static_cast<uint32_t>(peak) <= peakLimit) return;
  for (size_t n = 0; n < samples; ++n) {
    const int64_t limited = int64_t{SampleAt(pcm, n, eightBit)} * peakLimit / peak;
    StoreSample(pcm, n, eightBit, static_cast<int32_t>(limited));
  }
}

uint32_t PeakMagnitude(const uint8_t* pcm, size_t samples, bool eightBit) {
  int32_t peak = 0;
  for (size_t n = 0; n < samples; ++n) {
    const int32_t x = SampleAt(pcm, n, eightBit);
    peak = std::max(peak, x < 0 ? -x : x);
  }
  return static_cast<uint32_t>(peak);
}

}  // namespace ruvfile
