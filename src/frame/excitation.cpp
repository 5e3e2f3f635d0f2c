#include "frame/excitation.h"

#include "fixed/fixed_math.h"
#include "frame/excitation_tables.h"

namespace ruv {
namespace {

constexpr int kPast = kHistoryCurrent;            // 149 past samples
constexpr int kInterpolatorTaps = 40;
constexpr int kInterpolatorCentre = 20;           // tap that falls on t - L
constexpr int32_t kCodebookBScale = 2048;         // codebook B values are +-1, scaled to Q14
constexpr uint32_t kNoFixedContribution = 0;

int32_t ClampToExcitation(int64_t x) { return ClampTo(x, kExcitationMin, kExcitationMax); }

// Codebook B: a ternary vector times its gain.
void WriteCodebookB(SubframeSamples c, uint32_t vector, int32_t gain) {
  const size_t start = 2 * (512 - static_cast<size_t>(vector));
  const int32_t scaled = gain * kCodebookBScale;
  for (int i = 0; i < kSubframeLength; ++i) c[i] = CodebookB[start + static_cast<size_t>(i)] * scaled;
}

// Codebook A: a pulse-shape vector times its gain, added on top.
void AddCodebookA(SubframeSamples c, uint32_t vector, int32_t gain) {
  const size_t start = 2 * (513 - static_cast<size_t>(vector));
  for (int i = 0; i < kSubframeLength; ++i) c[i] += CodebookA[start + static_cast<size_t>(i)] * gain;
}

// Moves the history back by one subframe, making room for the current one.
void ShiftHistory(ExcitationHistory& history) {
  for (int j = 0; j < kPast; ++j) history[j] = history[j + kSubframeLength];
}

// The integer-lag adaptive vector: past excitation delayed by `lag` samples; for
// lags under 60 the copy repeats the last `lag` samples.
void CopyIntegerLag(ExcitationHistory& history, int lag) {
  for (int i = 0; i < kSubframeLength; ++i) history[kPast + i] = history[kPast - lag + i];
}

}  // namespace

void BuildFixedVector(SubframeSamples out, const FrameParams& params, uint32_t subframe, uint32_t codingMode) {
  if (codingMode == 2 && params.fixedPresent[subframe] == kNoFixedContribution) {
    for (int32_t& c : out) c = 0;
    return;
  }
  WriteCodebookB(out, params.codebookBIndex[subframe], params.codebookBGain[subframe]);
  if (codingMode != 1) AddCodebookA(out, params.codebookAIndex[subframe], params.codebookAGain[subframe]);
}

void InterpolateFractionalDelay(ExcitationHistory& history, uint32_t pitchLag) {
  const int lag = static_cast<int>(pitchLag >> 8);
  const std::array<int32_t, kInterpolatorTaps>& taps = InterpolationTaps[static_cast<size_t>(FractionRow[pitchLag & 0xFF])];
  // Output t = 149 + n reads t - L - 20 .. t - L + 19; since L >= 20 the newest
  // read is 148 + n, so later outputs build on earlier interpolated ones.
  for (int n = 0; n < kSubframeLength; ++n) {
    const int first = kPast - lag - kInterpolatorCentre + n;
    // Each product is rounded on its own before it is added.
    int64_t acc = 0;
    for (int k = 0; k < kInterpolatorTaps; ++k) {
      acc += ShiftRightRound(static_cast<int64_t>(history[first + k]) * taps[k], 15);
    }
    history[kPast + n] = ClampToExcitation(acc);
  }
}

void BuildExcitation(SubframeSamples out, ExcitationHistory& history, const FrameParams& params,
                     uint32_t subframe, uint32_t codingMode) {
  BuildFixedVector(out, params, subframe, codingMode);
  ShiftHistory(history);

  const uint32_t pitchLag = params.pitchLag[subframe];
  // With a fractional lag the interpolator reads only past and already
  // interpolated samples, so the integer copy would have no effect.
  if ((pitchLag & 0xFF) != 0) {
    InterpolateFractionalDelay(history, pitchLag);
  } else {
    CopyIntegerLag(history, static_cast<int>(pitchLag >> 8));
  }

  // Adaptive vector times the pitch gain (Q14, rounded), plus the fixed vector,
  // saturated to the 30-bit excitation range.
  const int64_t pitchGain = params.pitchGain[subframe];
  for (int i = 0; i < kSubframeLength; ++i) {
    const int64_t adaptive = ShiftRightRound(history[kPast + i] * pitchGain, 14);
    const int32_t e = ClampToExcitation(adaptive + out[i]);
    history[kPast + i] = e;
    out[i] = e;
  }
}

}  // namespace ruv
