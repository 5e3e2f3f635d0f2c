// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Closed-loop search of the adaptive codebook: the pitch-lag code whose
// adaptive vector, through the weighted synthesis filter, best matches the target.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/excitation.h"
#include "subframe_filters.h"

namespace ruv::encoder {

struct PitchCandidate {
  uint32_t code = 0;     // LagTable index
  Subframe vector{};     // adaptive vector in output steps
  Subframe filtered{};   // the vector through the weighted synthesis filter
  float score = 0.0f;    // (target . filtered)^2 / |filtered|^2
};

// Codes scored exactly: by default two beyond the number asked for, and at
// least six (with one candidate, as modes 0 and 2 ask, fewer lose PESQ where
// most subframes carry the adaptive vector alone).
struct ExactPitchCodes {
  size_t extra = 2;
  size_t least = 6;
  // When nonzero, only the codes within one integer lag of the best this many
  // integer lags are estimated (a cheaper search that can miss a fractional
  // lag whose integer neighbours both score low).
  size_t nearBestIntegerLags = 0;
};

// Searches the LagTable codes firstCode..lastCode. Every integer lag in reach
// is scored first, each filtered adaptive vector built from the previous
// lag's in one pass; a fractional lag's score is estimated from the integer
// lags' normalised correlations around it. The codes with the best scores
// and estimates (count + exact.extra of them, at least exact.least) are then
// scored on the decoder's exact adaptive vectors. Gives the `count` best,
// best first.
std::vector<PitchCandidate> SearchPitchCandidates(const ExcitationHistory& history, SubframeView target,
                                                  SubframeView impulse, uint32_t firstCode, uint32_t lastCode,
                                                  size_t count, ExactPitchCodes exact = {});

}  // namespace ruv::encoder
