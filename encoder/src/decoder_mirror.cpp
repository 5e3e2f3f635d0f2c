// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "decoder_mirror.h"

#include <memory>

namespace ruv::encoder {

const LspInterpTable& SharedLspInterpTable() {
  // As a decoder's creation fills it: the stored values, where the build has
  // them, rather than 5,632 cosines worked out at every start of the tool.
  static const std::unique_ptr<LspInterpTable> table = [] {
    auto built = std::make_unique<LspInterpTable>();
    InitLspInterpTables(*built);
    return built;
  }();
  return *table;
}

LpcSets StartFrame(DecoderMirror& mirror, const LspIndices& lsp) {
  LpcSets lpc{};
  LspToLpc(lsp, mirror.prevLspIndex, SharedLspInterpTable(), lpc);
  return lpc;
}

SubframeCodes AdaptiveVector(const ExcitationHistory& history, uint32_t pitchLag) {
  // The decoder's own excitation stage with a pitch gain of exactly 1.0 (Q14)
  // and no fixed contribution (a mode 2 subframe without codebook data) yields
  // the adaptive vector itself: v * 2^14 shifted right by 14 with rounding is v.
  ExcitationHistory scratch = history;
  FrameParams params{};
  params.pitchLag[0] = pitchLag;
  params.pitchGain[0] = 1 << 14;
  params.fixedPresent[0] = 0;
  SubframeCodes vector{};
  BuildExcitation(SubframeSamples(vector), scratch, params, 0, CodingMode::kChosenPerSubframe);
  return vector;
}

SubframeCodes PlaySubframe(DecoderMirror& mirror, const FrameParams& params, uint32_t subframe,
                           CodingMode mode, const LpcSet& lpc) {
  SubframeCodes samples{};
  BuildExcitation(SubframeSamples(samples), mirror.excitationHistory, params, subframe, mode);
  LpcSynthesis(lpc, mirror.synthesisMemory, samples);
  return samples;
}

}  // namespace ruv::encoder
