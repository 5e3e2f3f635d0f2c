// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Lost-frame concealment through the public decoder: frames made from the
// last good frame's codes, and a fade of their output to silence. Integer
// arithmetic only, so that every platform conceals alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_codes.h"

namespace ruvfile {

// Frames over which concealment fades to silence (RUVFILE_CONCEAL_FADE_MS).
inline constexpr uint32_t kFadeFrames = 10;

// The codes to feed for lost frame `lost` (0 for the first after the last
// good frame) from that good frame's codes: the same LSPs, lags and mode-2
// flags; the pitch gain held below one and stepped down towards zero; the
// codebook gains stepped towards their smallest magnitude; codebook vectors
// drawn from `seed`, which the call advances.
[[nodiscard]] FrameCodes ConcealedFrameCodes(const FrameCodes& lastGood, uint32_t lost, uint32_t& seed);

// Codes that decode to near silence, for a loss before any good frame.
[[nodiscard]] FrameCodes QuietFrameCodes();

// Fades the decoded output of lost frame `lost` in place: a gain falling
// linearly from (kFadeFrames - lost) / kFadeFrames at its first sample to
// (kFadeFrames - lost - 1) / kFadeFrames after its last, then scaled down so
// that no sample exceeds `peakLimit` in magnitude. `eightBit`: unsigned
// samples around 128, else 16-bit little-endian signed.
void FadeConcealedFrame(uint8_t* pcm, size_t samples, bool eightBit, uint32_t lost, uint32_t peakLimit);

// The largest sample magnitude in `samples` samples.
[[nodiscard]] uint32_t PeakMagnitude(const uint8_t* pcm, size_t samples, bool eightBit);

}  // namespace ruvfile
