// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Joint closed-loop quantisation of a subframe's gains to PitchGainTable and
// CodebookGainTable, against the weighted error.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "subframe_filters.h"

namespace ruv::encoder {

// Contributions, in order: the adaptive vector (gain PitchGainTable / 2^14), then
// codebook B and codebook A (gain CodebookGainTable, unit vectors per gain unit).
inline constexpr int kMaxContributions = 3;

struct GainCorrelations {
  int count = 0;                                     // 1, 2 or 3 contributions
  double targetEnergy = 0.0;                         // x . x
  std::array<double, kMaxContributions> cross{};     // x . u_i
  std::array<std::array<double, kMaxContributions>, kMaxContributions> gram{};  // u_i . u_j
};

struct GainCodes {
  std::array<uint32_t, kMaxContributions> code{};  // pitch, B, A gain codes (5 bits)
  double error = 0.0;                              // weighted squared error left
};

GainCorrelations CorrelateContributions(SubframeView target, std::span<const Subframe> filtered);

// Gain value of each contribution for a code.
double PitchGainValue(uint32_t code);
double CodebookGainValue(uint32_t code);

// The codes with the least error, searched over the four pitch gains around
// the unquantised joint optimum's (every one where that cannot be solved); for each,
// the two B gains around the best unquantised B gain given it (the best
// quantised one is among them, exactly so with one codebook), and for each
// of those the two A gains around the best unquantised A gain.
GainCodes QuantiseGains(const GainCorrelations& c);

// The pitch gain code of a subframe that carries the adaptive vector alone
// (coding mode 2): the level nearest to the gain kEnergyMatchShare of the
// way from the least-squares gain to the one that gives the filtered vector
// the target's energy (with the least-squares gain's sign). The least-squares
// gain shrinks with the vector's match, and over a run of such subframes,
// each one's excitation the next one's adaptive vector, the speech fades and
// loses its periodicity; part of the way to the target's energy keeps it,
// and even lowers the weighted error over the run. error: that of the code.
inline constexpr double kEnergyMatchShare = 0.4;
GainCodes PitchOnlyGains(const GainCorrelations& c);

// Least-squares gains of the contributions, unquantised (for the targets of
// the later searches).
double OptimalGain(SubframeView target, SubframeView filtered);

}  // namespace ruv::encoder
