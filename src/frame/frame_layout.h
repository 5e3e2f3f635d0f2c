// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Frame layouts: the fields of one coded frame in each coding mode, in the
// order they are sent, with their widths. The frame parser reads these
// widths and the stream writer walks these tables, so both follow one layout.
#pragma once

#include <array>
#include <cstdint>

#include "frame/coding_mode.h"
#include "frame/frame_params.h"
#include "ruv_format.h"

namespace ruv {

// Field widths in bits.
inline constexpr std::array<uint8_t, kLspCount> LspIndexBits = {3, 4, 4, 4, 4, 3, 3, 3, 3, 3};
inline constexpr uint32_t kAbsoluteLagBits = 8;  // lag codes of subframes 0 and 2
inline constexpr uint32_t kRelativeLagBits = 6;  // lag codes of subframes 1 and 3
inline constexpr uint32_t kGainCodeBits = 5;     // pitch and codebook gains
inline constexpr uint32_t kCodebookIndexBits = 9;
inline constexpr uint32_t kFixedFlagBits = 1;

constexpr uint32_t LagCodeBits(int subframe) { return subframe % 2 == 0 ? kAbsoluteLagBits : kRelativeLagBits; }

enum class FrameField : uint8_t {
  kLspIndex,        // index is the LSP, 0..9
  kLagCode,         // index is the subframe, as are the rest
  kPitchGainCode,
  kFixedFlag,       // coding mode 2 only
  kCodebookAIndex,  // the vector number minus 1
  kCodebookAGainCode,
  kCodebookBIndex,
  kCodebookBGainCode,
};

struct FrameFieldSlot {
  FrameField field;
  uint8_t index;
  uint8_t bits;
  bool needsFlag;  // present only when the subframe's fixed flag is set
};

// The largest layout, mode 2's: 10 LSP indices, 4 lag codes, 4 pitch gains,
// 4 flags and 4 codes in each of the 4 codebook groups.
inline constexpr uint32_t kMaxFrameFields = 38;

struct FrameLayout {
  std::array<FrameFieldSlot, kMaxFrameFields> slots{};
  uint32_t count = 0;

  constexpr void Add(FrameField field, int index, uint32_t bits, bool needsFlag) {
    slots[count++] = {field, static_cast<uint8_t>(index), static_cast<uint8_t>(bits), needsFlag};
  }
  constexpr const FrameFieldSlot* begin() const { return slots.data(); }
  constexpr const FrameFieldSlot* end() const { return slots.data() + count; }
};

// Every frame opens with the LSP indices, the four lag codes and the four
// pitch gains; mode 2 then has its four flags; then come the fixed codebooks,
// each group holding codes only for the subframes that carry them.
constexpr FrameLayout MakeFrameLayout(CodingMode mode) {
  FrameLayout layout;
  for (int j = 0; j < kLspCount; ++j) layout.Add(FrameField::kLspIndex, j, LspIndexBits[j], false);
  for (int s = 0; s < kSubframes; ++s) layout.Add(FrameField::kLagCode, s, LagCodeBits(s), false);
  for (int s = 0; s < kSubframes; ++s) layout.Add(FrameField::kPitchGainCode, s, kGainCodeBits, false);
  const bool flagged = HasFixedFlags(mode);
  if (flagged) {
    for (int s = 0; s < kSubframes; ++s) layout.Add(FrameField::kFixedFlag, s, kFixedFlagBits, false);
  }
  const auto addGroup = [&](FrameField field, uint32_t bits) {
    for (int s = 0; s < kSubframes; ++s) layout.Add(field, s, bits, flagged);
  };
  if (CarriesCodebookA(mode)) {
    addGroup(FrameField::kCodebookAIndex, kCodebookIndexBits);
    addGroup(FrameField::kCodebookAGainCode, kGainCodeBits);
  }
  addGroup(FrameField::kCodebookBIndex, kCodebookIndexBits);
  addGroup(FrameField::kCodebookBGainCode, kGainCodeBits);
  return layout;
}

inline constexpr std::array<FrameLayout, kCodingModeCount> kFrameLayouts = {
    MakeFrameLayout(CodingMode::kBothCodebooks), MakeFrameLayout(CodingMode::kCodebookBOnly),
    MakeFrameLayout(CodingMode::kChosenPerSubframe)};

constexpr const FrameLayout& FrameLayoutOf(CodingMode mode) { return kFrameLayouts[static_cast<uint32_t>(mode)]; }

// Bits of the fields that every frame of the layout carries.
constexpr uint32_t UnflaggedBits(const FrameLayout& layout) {
  uint32_t bits = 0;
  for (const FrameFieldSlot& slot : layout) bits += slot.needsFlag ? 0 : slot.bits;
  return bits;
}

// Bits that one flagged subframe adds.
constexpr uint32_t BitsPerFlaggedSubframe(const FrameLayout& layout) {
  uint32_t bits = 0;
  for (const FrameFieldSlot& slot : layout) bits += slot.needsFlag && slot.index == 0 ? slot.bits : 0;
  return bits;
}

// Bit offset of the first slot of `field` in the frame (fields before it all present).
constexpr uint32_t FieldOffset(const FrameLayout& layout, FrameField field) {
  uint32_t bits = 0;
  for (const FrameFieldSlot& slot : layout) {
    if (slot.field == field) return bits;
    bits += slot.bits;
  }
  return bits;
}

// Bits of a frame of `mode` with `flaggedSubframes` flags set (ignored outside mode 2).
constexpr uint32_t FrameBits(CodingMode mode, uint32_t flaggedSubframes) {
  const FrameLayout& layout = FrameLayoutOf(mode);
  return UnflaggedBits(layout) + (HasFixedFlags(mode) ? flaggedSubframes * BitsPerFlaggedSubframe(layout) : 0);
}

static_assert(FrameBits(CodingMode::kBothCodebooks, 0) == RUV_FRAME_BITS_MODE0);
static_assert(FrameBits(CodingMode::kCodebookBOnly, 0) == RUV_FRAME_BITS_MODE1);
static_assert(FrameBits(CodingMode::kChosenPerSubframe, 0) == RUV_FRAME_BITS_MODE2_BASE);
static_assert(BitsPerFlaggedSubframe(FrameLayoutOf(CodingMode::kChosenPerSubframe)) == RUV_FRAME_BITS_MODE2_FIXED);
static_assert(FrameBits(CodingMode::kChosenPerSubframe, kSubframes) == RUV_FRAME_BITS_MAX);
static_assert(FieldOffset(FrameLayoutOf(CodingMode::kChosenPerSubframe), FrameField::kFixedFlag) ==
              RUV_MODE2_FLAGS_BIT_OFFSET);

}  // namespace ruv
