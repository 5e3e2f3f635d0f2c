// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "resample/resampler_design.h"

#include <array>
#include <cstddef>

#include "fixed/fixed_math.h"
#include "fixed/fixed_trig.h"
#include "fixed/table_source.h"
#include "resample/resampler_tables.h"

namespace ruv {
namespace {

constexpr uint32_t kPhases = kResamplerRows;  // 441 output phases per input sample
constexpr int kHalfTaps = 7;                   // positions 0..6 are computed, 7..13 mirrored
constexpr uint32_t kAngleStepQ28 = 1912279;    // pi / 441 in Q28
constexpr uint32_t kHalfTurn441Q28 = 441 * kAngleStepQ28;  // 843315039
constexpr uint32_t kWindowHalfWidth = 3000;   // distance (in 1/441 samples) where the window ends
constexpr uint32_t kInversePiQ22 = 588773997;  // 441 * 2^22 / pi
constexpr uint32_t kWindowAngleStepQ28 = 281105;  // pi / 3000 in Q28
constexpr int64_t kHammingCosQ29 = 246960620;   // 0.46 in Q29
constexpr int64_t kHammingConstQ29 = 289910292; // 0.54 in Q29
constexpr int32_t kCentreTap = 32767;

using PhaseMap = std::array<uint16_t, kPhases>;

// The advance table, and the phase of each row: output k lies at phase
// ((k + 1) L - 1) mod 441, and the input advances when that wraps.
void BuildStepTable(uint32_t stepL, ResamplerState& state, PhaseMap& phaseOfRow) {
  uint32_t a = kPhases;
  for (uint32_t k = 0; k < kPhases; ++k) {
    a += stepL;
    if (a > kPhases) {
      a -= kPhases;
      state.step[k] = 1;
    } else {
      state.step[k] = 0;
    }
    phaseOfRow[k] = static_cast<uint16_t>(a - 1);
  }
}

uint32_t StepOf(RateOption rateOption) {
  return rateOption == RateOption::k11025 ? kResampleStep11025 : kResampleStep22050;
}

// sin(pi (7 - t - m/441)) in Q29: the sign alternates with the position t.
int32_t NumeratorSine(uint32_t m, int t) {
  if (m == 0) return 0;
  const uint32_t angle = (kPhases - m) * kAngleStepQ28;
  return FixedSin(t % 2 == 0 ? angle : angle + kHalfTurn441Q28);
}

// Windowed-sinc coefficient, Q15, at distance u (in 1/441 of an input sample).
int32_t WindowedSincTap(uint32_t u, int32_t sine) {
  if (u > kWindowHalfWidth) return 0;
  const uint32_t q = (kInversePiQ22 + u / 2) / u;  // 1 / (pi u / 441), Q22, rounded
  const int64_t sinc = ShiftRightRound(static_cast<int64_t>(q) * sine, 22);
  const int64_t cosU = FixedCos(u * kWindowAngleStepQ28);
  const int64_t window = ShiftRightRound(cosU * kHammingCosQ29, 29) + kHammingConstQ29;
  const int64_t v = ShiftRightRound(window * sinc, 29);
  return static_cast<int32_t>(ShiftRightRound(v, 14));
}

}  // namespace

void ComputeResamplerDesign(RateOption rateOption, ResamplerState* state) {
  if (!ConvertsRate(rateOption)) return;
  PhaseMap phaseOfRow{};
  BuildStepTable(StepOf(rateOption), *state, phaseOfRow);
  PhaseMap rowOfPhase{};
  for (uint32_t k = 0; k < kPhases; ++k) rowOfPhase[phaseOfRow[k]] = static_cast<uint16_t>(k);

  // Each coefficient serves its phase at position t and, mirrored, phase
  // 441 - m at position 13 - t.
  for (uint32_t m = 0; m < kPhases; ++m) {
    for (int t = 0; t < kHalfTaps; ++t) {
      const uint32_t u = kPhases * static_cast<uint32_t>(kHalfTaps - t) - m;
      const int32_t h = WindowedSincTap(u, NumeratorSine(m, t));
      SetTap(*state, rowOfPhase[m], t, h);
      SetTap(*state, rowOfPhase[(kPhases - m) % kPhases], 13 - t, h);
    }
  }
  // Phase 0 passes the sample under position 7 straight through.
  SetTap(*state, rowOfPhase[0], 7, kCentreTap);
  for (auto& row : state->taps) row[14] = row[15] = 0;

  state->history.fill(0);
  state->row = 0;
}

void ResamplerDesign(RateOption rateOption, ResamplerState* state) {
  if constexpr (kComputeCreationTables) {
    ComputeResamplerDesign(rateOption, state);
  } else {
    if (!ConvertsRate(rateOption)) return;
    // The bank by phase is the same for both rates; the rows follow the phases.
    PhaseMap phaseOfRow{};
    BuildStepTable(StepOf(rateOption), *state, phaseOfRow);
    for (uint32_t k = 0; k < kPhases; ++k) state->taps[k] = ResamplerPhaseTaps[phaseOfRow[k]];
    state->history.fill(0);
    state->row = 0;
  }
}

}  // namespace ruv
