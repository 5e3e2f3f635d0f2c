// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame_codes.h"

namespace ruvfile {
namespace {

// Visits every field of a frame of `mode` in coding order, as (code, bits).
template <typename Codes, typename Visit>
void ForEachField(Codes& codes, uint32_t mode, Visit visit) {
  for (size_t j = 0; j < codes.lsp.size(); ++j) visit(codes.lsp[j], kLspIndexBits[j]);
  for (size_t s = 0; s < 4; ++s) visit(codes.lag[s], kLagCodeBits[s]);
  for (size_t s = 0; s < 4; ++s) visit(codes.pitchGain[s], kGainCodeBits);
  const bool flagged = mode == RUV_MODE_PER_SUBFRAME;
  if (flagged) {
    // The flags come before the codebook fields because group() looks at them: when reading, they
    // are filled in here first and then decide which of the later fields exist.
    for (size_t s = 0; s < 4; ++s) visit(codes.fixedPresent[s], 1);
  }
  const auto group = [&](auto& fieldCodes, uint32_t bits) {
    for (size_t s = 0; s < 4; ++s) {
      // With flags 1, 0, 0, 1 a 9-bit field takes 18 bits; when reading, the codes of the two
      // skipped subframes keep their initial zero.
      if (!flagged || codes.fixedPresent[s] != 0) visit(fieldCodes[s], bits);
    }
  };
  if (mode != RUV_MODE_CODEBOOK_B) {
    group(codes.codebookA, kCodebookIndexBits);
    group(codes.codebookAGain, kGainCodeBits);
  }
  group(codes.codebookB, kCodebookIndexBits);
  group(codes.codebookBGain, kGainCodeBits);
}

}  // namespace

FrameCodes ReadFrameCodes(Bytes bytes, uint64_t bitOffset, uint32_t mode) {
  FrameCodes codes;
  uint64_t bit = bitOffset;
  ForEachField(codes, mode, [&](uint32_t& code, uint32_t bits) {
    code = BitsAt(bytes, bit, bits);
    bit += bits;
  });
  return codes;
}

OneFrameBlock MakeOneFrameBlock(const FrameCodes& codes, uint32_t mode) {
  OneFrameBlock block;
  uint32_t bit = 0;
  const auto put = [&](uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0; ++bit) {
      // Sets ones and relies on the block's zeroed bytes for the rest: bit 10 is mask 0x20 of byte
      // 1.
      if ((value >> i) & 1u) block.bytes[bit / 8] = static_cast<uint8_t>(block.bytes[bit / 8] | (0x80u >> (bit % 8)));
    }
  };
  put(RUV_BLOCK_COUNTED_LEAD_BYTE, 8);
  put(1, 8);  // one frame
  FrameCodes copy = codes;
  ForEachField(copy, mode, [&](uint32_t& code, uint32_t bits) { put(code & ((1u << bits) - 1u), bits); });
  // Mode 1 gives 16 + 138 = 154 bits, so 20 bytes with the last six bits left zero.
  block.size = (bit + 7) / 8;
  return block;
}

}  // namespace ruvfile
