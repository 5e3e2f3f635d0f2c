// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// One frame's excitation played through several sets of synthesis filters at
// once, and the weighted error each leaves: how the closed-loop LSP choice
// ranks the index sets it could code the frame with before it codes one.
#pragma once

#include <array>
#include <span>

#include "frame/frame_params.h"
#include "subframe_filters.h"

namespace ruv::encoder {

// Synthesis filter sets replayed side by side: the lanes of one 256-bit
// register, or two of the baseline's.
inline constexpr size_t kReplayLanes = 8;

// What the replay works on. Every lane's filters start from the same
// synthesis memory and the same weighting memory.
struct ReplaySetup {
  // a_k of each lane's subframe filters (Q12 / 4096), [subframe][k - 1][lane];
  // a lane left at zero plays the excitation unfiltered.
  std::array<std::array<std::array<float, kReplayLanes>, kOrder>, kSubframes> synthesis{};
  std::array<Polynomial, kSubframes> weightingNumerator{};
  std::array<Polynomial, kSubframes> weightingDenominator{};
  std::array<float, kOrder> synthesisMemory{};  // the last outputs in output steps, newest first
  PoleZeroMemory weightingMemory;
};

// The frame's 240 excitation samples (output steps, that is Q14 / 16384)
// through each lane's synthesis filters 1 / A(z), compared with `speech`
// under the weighting filters: the energy of each lane's weighted error. In
// floating point: a ranking, not the decoder's arithmetic.
std::array<float, kReplayLanes> ReplayedErrors(const ReplaySetup& setup, std::span<const float, kFrameLength> excitation,
                                               std::span<const float, kFrameLength> speech);

}  // namespace ruv::encoder
