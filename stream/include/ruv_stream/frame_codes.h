// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// FrameCodes: the raw codes of one coded frame, as a stream writer packs them
// and as the decoder's frame parser reads them.
#pragma once

#include <array>
#include <cstdint>

#include "frame/coding_mode.h"

namespace ruv::stream {

struct FrameCodes {
  std::array<uint32_t, 10> lsp{};             // LSP indices, 3 or 4 bits each
  std::array<uint32_t, 4> lagCode{};          // subframes 0, 2: 8-bit absolute; 1, 3: 6-bit relative
  std::array<uint32_t, 4> pitchGainCode{};    // 5 bits
  std::array<uint32_t, 4> fixedPresent{};     // coding mode 2 only: 1 bit per subframe
  std::array<uint32_t, 4> codebookACode{};    // 9 bits (vector number - 1); modes 0 and 2
  std::array<uint32_t, 4> codebookAGainCode{};// 5 bits; modes 0 and 2
  std::array<uint32_t, 4> codebookBCode{};    // 9 bits (vector number - 1)
  std::array<uint32_t, 4> codebookBGainCode{};// 5 bits
};

// Bits of one frame in `mode`; in mode 2 it depends on the four flags.
uint32_t FrameBitCount(CodingMode mode, const FrameCodes& codes);

}  // namespace ruv::stream
