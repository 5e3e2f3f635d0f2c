// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "postfilter.h"

#include <algorithm>
#include <bit>

#include "fixed/fixed_math.h"

namespace ruv::postfilter {
namespace {

constexpr int kSubframes = kFrameSamples / kSubframeSamples;
constexpr size_t kSub = kSubframeSamples;

// The residual and the filtered signals carry 3 fractional bits (Q3), and are
// kept within 16 times the sample range, where no product or sum of 60
// squares leaves 64 bits.
constexpr int kSignalBits = 3;
constexpr int32_t kSignalLimit = 1 << 22;

// How strongly the postfilter shapes: A(z / 0.55) / A(z / 0.75) deepens the
// valleys between the formants by the difference of the two bandwidth
// expansions; up to 0.3 of the residual one pitch period back is added; 0.3
// of the first reflection coefficient of the formant filter's response
// undoes part of its spectral tilt. All Q15. Tuned on PESQ over the speech
// set: stronger pitch emphasis or tilt correction scored lower.
constexpr int32_t kNumeratorGammaQ15 = 18022;    // 0.55
constexpr int32_t kDenominatorGammaQ15 = 24576;  // 0.75
constexpr int32_t kPitchEmphasisQ15 = 9830;      // 0.3
constexpr int32_t kTiltFactorQ15 = 9830;         // 0.3
// The pitch emphasis applies where the residual's normalised correlation at
// the lag, squared, reaches 0.7 (clearly voiced speech).
constexpr int64_t kVoicingQ15 = 22938;

// The loudness gain moves 1/16 of the way to the subframe's gain per sample
// (a time constant of 2 ms), and amplifies at most 4 times.
constexpr int kGainSmoothingShift = 4;
constexpr int32_t kMaxGainQ12 = 4 * 4096;

// Samples of the impulse response from which the tilt is measured.
constexpr size_t kTiltResponseLength = 20;

// gamma^k in Q15, k = 0..10, by repeated rounded products at compile time.
constexpr std::array<int32_t, kOrder + 1> Powers(int32_t gammaQ15) {
  std::array<int32_t, kOrder + 1> p{};
  p[0] = 32768;
  for (size_t k = 1; k <= kOrder; ++k) p[k] = static_cast<int32_t>(ShiftRightRound(int64_t{p[k - 1]} * gammaQ15, 15));
  return p;
}
constexpr std::array<int32_t, kOrder + 1> kNumeratorPowers = Powers(kNumeratorGammaQ15);
constexpr std::array<int32_t, kOrder + 1> kDenominatorPowers = Powers(kDenominatorGammaQ15);

// A(z / gamma): coefficient k times gamma^k.
LpcQ12 Expand(const LpcQ12& a, const std::array<int32_t, kOrder + 1>& powers) {
  LpcQ12 out{};
  for (size_t k = 0; k <= kOrder; ++k) out[k] = static_cast<int32_t>(ShiftRightRound(int64_t{a[k]} * powers[k], 15));
  return out;
}

int BitLength(uint64_t x) { return 64 - std::countl_zero(x); }

// floor(sqrt(x)), bit by bit.
uint64_t SquareRootFloor(uint64_t x) {
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (x >= root + bit) {
      x -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

// r(n) = sum a_k s(n - k), Q3; `speech` points at the subframe's first sample
// and reaches ten samples before it.
void Residual(const LpcQ12& a, const int16_t* speech, std::span<int32_t, kSub> out) {
  for (size_t n = 0; n < kSub; ++n) {
    int64_t acc = 0;
    for (size_t k = 0; k <= kOrder; ++k) acc += int64_t{a[k]} * speech[static_cast<ptrdiff_t>(n) - static_cast<ptrdiff_t>(k)];
    out[n] = ClampTo(ShiftRightRound(acc, 12 - kSignalBits), -kSignalLimit, kSignalLimit);
  }
}

struct PitchEmphasis {
  int lag = 0;
  int32_t gainQ15 = 0;  // 0: none
};

// The lag of the residual's best normalised correlation with its own past
// and the emphasis it earns. `residual` holds the 147 past samples and then
// the subframe's 60. The search runs on a copy scaled below 2^12, where every
// correlation, energy and their products fit in 64 bits.
PitchEmphasis FindPitch(const std::array<int32_t, kMaxPitchLag + kSub>& residual) {
  int32_t peak = 0;
  for (int32_t v : residual) peak = std::max(peak, v < 0 ? -v : v);
  const int shift = std::max(0, BitLength(static_cast<uint64_t>(peak)) - 12);
  std::array<int32_t, kMaxPitchLag + kSub> x{};
  for (size_t i = 0; i < x.size(); ++i) x[i] = residual[i] >> shift;
  const int32_t* now = x.data() + kMaxPitchLag;
  int64_t energyNow = 0;
  for (size_t n = 0; n < kSub; ++n) energyNow += int64_t{now[n]} * now[n];
  if (energyNow == 0) return {};

  // Energy of the delayed samples, kept up to date from lag to lag.
  int64_t energyDelayed = 0;
  for (size_t n = 0; n < kSub; ++n) energyDelayed += int64_t{now[n - kMinPitchLag]} * now[n - kMinPitchLag];
  int64_t bestScore = 0;
  int64_t bestCorrelation = 0;
  int64_t bestEnergy = 1;
  int bestLag = 0;
  for (int lag = kMinPitchLag; lag <= kMaxPitchLag; ++lag) {
    if (lag > kMinPitchLag) {
      const int64_t entering = now[-lag];
      const int64_t leaving = now[kSubframeSamples - lag];
      energyDelayed += entering * entering - leaving * leaving;
    }
    int64_t correlation = 0;
    for (size_t n = 0; n < kSub; ++n) correlation += int64_t{now[n]} * now[static_cast<ptrdiff_t>(n) - lag];
    if (correlation <= 0 || energyDelayed <= 0) continue;
    const int64_t score = correlation * correlation / energyDelayed;
    if (score > bestScore) {
      bestScore = score;
      bestCorrelation = correlation;
      bestEnergy = energyDelayed;
      bestLag = lag;
    }
  }
  if (bestLag == 0 || (bestScore << 15) < kVoicingQ15 * energyNow) return {};
  const int64_t gainQ15 = std::min<int64_t>(32768, (bestCorrelation << 15) / bestEnergy);
  return {bestLag, static_cast<int32_t>(ShiftRightRound(gainQ15 * kPitchEmphasisQ15, 15))};
}

// (r(n) + g r(n - T)) / (1 + g) over the subframe, in place on `current`.
void EmphasisePitch(const PitchEmphasis& pitch, const std::array<int32_t, kMaxPitchLag + kSub>& residual,
                    std::span<int32_t, kSub> current) {
  if (pitch.gainQ15 == 0) return;
  const int64_t directQ15 = (int64_t{1} << 30) / (32768 + pitch.gainQ15);  // 1 / (1 + g)
  const int64_t delayedQ15 = ShiftRightRound(directQ15 * pitch.gainQ15, 15);
  const int32_t* now = residual.data() + kMaxPitchLag;
  for (size_t n = 0; n < kSub; ++n) {
    const int64_t sum = directQ15 * now[n] + delayedQ15 * now[static_cast<ptrdiff_t>(n) - pitch.lag];
    current[n] = ClampTo(ShiftRightRound(sum, 15), -kSignalLimit, kSignalLimit);
  }
}

// y = x / A(z), continuing `memory` (the last ten outputs, newest first).
void Synthesise(const LpcQ12& a, std::array<int32_t, kOrder>& memory, std::span<int32_t, kSub> samples) {
  for (size_t n = 0; n < kSub; ++n) {
    int64_t acc = int64_t{samples[n]} * 4096;
    for (size_t k = 1; k <= kOrder; ++k) acc -= int64_t{a[k]} * memory[k - 1];
    const int32_t y = ClampTo(ShiftRightRound(acc, 12), -kSignalLimit, kSignalLimit);
    for (size_t k = kOrder - 1; k > 0; --k) memory[k] = memory[k - 1];
    memory[0] = y;
    samples[n] = y;
  }
}

// mu of the tilt filter 1 + mu z^-1, Q15: -0.8 times the first normalised
// autocorrelation of the formant filter's impulse response where that is
// positive (a low-pass response), else 0.
int32_t TiltQ15(const LpcQ12& numerator, const LpcQ12& denominator) {
  std::array<int64_t, kTiltResponseLength> h{};
  for (size_t n = 0; n < h.size(); ++n) {
    int64_t acc = n <= kOrder ? int64_t{numerator[n]} * 4096 : 0;
    for (size_t k = 1; k <= kOrder && k <= n; ++k) acc -= int64_t{denominator[k]} * h[n - k];
    h[n] = std::clamp<int64_t>(ShiftRightRound(acc, 12), -(int64_t{1} << 24), int64_t{1} << 24);
  }
  int64_t r0 = 0;
  int64_t r1 = 0;
  for (size_t n = 0; n < h.size(); ++n) {
    r0 += h[n] * h[n];
    if (n + 1 < h.size()) r1 += h[n] * h[n + 1];
  }
  if (r1 <= 0 || r0 <= 0) return 0;
  // To below 2^40 (r1 <= r0), so that r1 times the Q15 factor fits.
  const int shift = std::max(0, BitLength(static_cast<uint64_t>(r0)) - 40);
  r0 >>= shift;
  r1 >>= shift;
  return -static_cast<int32_t>(std::min<int64_t>(32767, r1 * kTiltFactorQ15 / std::max<int64_t>(r0, 1)));
}

// The gain, Q12, that gives `output` (Q3) the energy of `input`.
int32_t LoudnessGainQ12(std::span<const int16_t> input, std::span<const int32_t, kSub> output) {
  uint64_t energyIn = 0;
  uint64_t energyOut = 0;  // Q6
  for (int16_t v : input) energyIn += static_cast<uint64_t>(int64_t{v} * v);
  for (int32_t v : output) energyOut += static_cast<uint64_t>(int64_t{v} * v);
  if (energyIn == 0) return 0;
  if (energyOut == 0) return 4096;
  // Both to below 2^31, so that energyIn * 2^30 fits.
  const int shift = std::max(0, BitLength(std::max(energyIn, energyOut)) - 31);
  energyIn >>= shift;
  energyOut = std::max<uint64_t>(energyOut >> shift, 1);
  // gain^2 = energyIn / (energyOut / 64), and gain in Q12 is its root times 2^12.
  const uint64_t squareQ24 = (energyIn << 30) / energyOut;
  return static_cast<int32_t>(std::min<uint64_t>(SquareRootFloor(squareQ24), kMaxGainQ12));
}

}  // namespace

void PostfilterFrame(PostfilterState& state, std::span<int16_t, kFrameSamples> frame) {
  // The past and this frame's input side by side, for the analysis windows
  // and the residual filter's reach back.
  std::array<int16_t, kAnalysisLength + kFrameSamples> speech{};
  std::copy(state.pastSpeech.begin(), state.pastSpeech.end(), speech.begin());
  std::copy(frame.begin(), frame.end(), speech.begin() + kAnalysisLength);

  for (int s = 0; s < kSubframes; ++s) {
    const size_t start = kAnalysisLength + static_cast<size_t>(s) * kSub;
    const std::span<const int16_t> input(speech.data() + start, kSub);
    const LpcQ12 a = AnalyseSpeech(std::span<const int16_t, kAnalysisLength>(speech.data() + start + kSub - kAnalysisLength,
                                                                           kAnalysisLength));
    const LpcQ12 numerator = Expand(a, kNumeratorPowers);
    const LpcQ12 denominator = Expand(a, kDenominatorPowers);

    std::array<int32_t, kMaxPitchLag + kSub> residual{};
    std::copy(state.pastResidual.begin(), state.pastResidual.end(), residual.begin());
    const std::span<int32_t, kSub> current(residual.data() + kMaxPitchLag, kSub);
    Residual(numerator, speech.data() + start, current);
    std::array<int32_t, kSub> shaped{};
    std::copy(current.begin(), current.end(), shaped.begin());
    EmphasisePitch(FindPitch(residual), residual, shaped);
    std::copy(residual.end() - kMaxPitchLag, residual.end(), state.pastResidual.begin());

    const int32_t before = state.synthesisMemory[0];
    Synthesise(denominator, state.synthesisMemory, shaped);
    const int32_t tiltQ15 = TiltQ15(numerator, denominator);
    for (size_t n = kSub; n-- > 0;) {
      const int32_t previous = n > 0 ? shaped[n - 1] : before;
      shaped[n] += static_cast<int32_t>(ShiftRightRound(int64_t{tiltQ15} * previous, 15));
    }

    const int32_t targetQ12 = LoudnessGainQ12(input, shaped);
    int32_t gainQ12 = state.gainQ12;
    for (size_t n = 0; n < kSub; ++n) {
      gainQ12 += static_cast<int32_t>(ShiftRightRound(int64_t{targetQ12} - gainQ12, kGainSmoothingShift));
      const int64_t out = ShiftRightRound(int64_t{shaped[n]} * gainQ12, 12 + kSignalBits);
      frame[static_cast<size_t>(s) * kSub + n] = static_cast<int16_t>(targetQ12 == 0 ? 0 : ClampToInt16(out));
    }
    state.gainQ12 = gainQ12;
  }
  std::copy(speech.end() - kAnalysisLength, speech.end(), state.pastSpeech.begin());
}

}  // namespace ruv::postfilter
