// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The encoder's copy of the decoder's state, moved by the decoder's own stages
// (LspToLpc, BuildExcitation, LpcSynthesis), so that what the encoder believes
// the decoder plays is, bit for bit, what it plays.
#pragma once

#include <array>
#include <cstdint>

#include "frame/excitation.h"
#include "frame/frame_params.h"
#include "frame/lpc_synthesis.h"
#include "frame/lsp_to_lpc.h"

namespace ruv::encoder {

using SubframeCodes = std::array<int32_t, kSubframeLength>;

struct DecoderMirror {
  LspIndices prevLspIndex = kInitialLspIndex;
  ExcitationHistory excitationHistory{};
  SynthesisMemory synthesisMemory{};
};

// The decoder's LSP interpolation table, filled once for every encoder.
const LspInterpTable& SharedLspInterpTable();

// The four LPC sets that the decoder derives for a frame with indices `lsp`;
// the indices then become the previous ones, as in the decoder.
LpcSets StartFrame(DecoderMirror& mirror, const LspIndices& lsp);

// The adaptive vector (Q14 of an output step) that the decoder builds for
// `pitchLag` from `history`, which is left as it was.
SubframeCodes AdaptiveVector(const ExcitationHistory& history, uint32_t pitchLag);

// Plays subframe `subframe` of `params` like the decoder, excitation and then
// synthesis, advancing the mirror; returns the subframe's output samples.
SubframeCodes PlaySubframe(DecoderMirror& mirror, const FrameParams& params, uint32_t subframe,
                           CodingMode mode, const LpcSet& lpc);

}  // namespace ruv::encoder
