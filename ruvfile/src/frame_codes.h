// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The codes of one frame, read from a stream and written back, for
// concealment. The field order and widths are those of the coded frame: ten
// LSP indices, four lag codes, four pitch gain codes, in coding mode 2 four
// fixed-codebook flags, then codebook A (modes 0 and 2) and codebook B, each
// as four 9-bit vector codes and four 5-bit gain codes (in mode 2 only for
// the subframes whose flag is set).
#pragma once

#include <array>
#include <cstdint>

#include "framing.h"

namespace ruvfile {

inline constexpr std::array<uint32_t, 10> kLspIndexBits = {3, 4, 4, 4, 4, 3, 3, 3, 3, 3};
inline constexpr std::array<uint32_t, 4> kLagCodeBits = {8, 6, 8, 6};
inline constexpr uint32_t kGainCodeBits = 5;
inline constexpr uint32_t kCodebookIndexBits = 9;

struct FrameCodes {
  std::array<uint32_t, 10> lsp{};
  std::array<uint32_t, 4> lag{};
  std::array<uint32_t, 4> pitchGain{};
  std::array<uint32_t, 4> fixedPresent{1, 1, 1, 1};  // flags of mode 2; all set in the other modes
  std::array<uint32_t, 4> codebookA{};
  std::array<uint32_t, 4> codebookAGain{};
  std::array<uint32_t, 4> codebookB{};
  std::array<uint32_t, 4> codebookBGain{};
};

// Reads the frame `bitOffset` bits into `bytes` (the caller made sure that
// all its bits are there).
[[nodiscard]] FrameCodes ReadFrameCodes(Bytes bytes, uint64_t bitOffset, uint32_t mode);

// A counted block of the one frame `codes` in `mode`: at most 27 bytes.
struct OneFrameBlock {
  std::array<uint8_t, 28> bytes{};
  uint32_t size = 0;
};
[[nodiscard]] OneFrameBlock MakeOneFrameBlock(const FrameCodes& codes, uint32_t mode);

}  // namespace ruvfile
