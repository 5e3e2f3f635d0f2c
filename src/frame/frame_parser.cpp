// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/frame_parser.h"

#include "frame/frame_layout.h"
#include "frame/frame_parser_tables.h"

namespace ruv {
namespace {

// The upcoming bits of a frame, left-aligned in a 32-bit cache. Before every
// field 17 to 32 bits are valid, so one refill check per field suffices; bytes
// past the end of the taken input are loaded as zeros.
class BitCache {
 public:
  explicit BitCache(const BitReader& reader) : reader_(reader), next_(reader.bytePtr) {
    const uint32_t firstBits = reader.bitPos + 1;  // unread bits of the current byte
    const uint32_t first = ByteOrZero(reader_, next_++) & ((1u << firstBits) - 1u);
    cache_ = first << (32 - firstBits);
    valid_ = firstBits;
    Append16();
  }

  // Takes the next `width` (1 to 9) bits.
  uint32_t Take(uint32_t width) {
    const uint32_t value = cache_ >> (32 - width);
    cache_ <<= width;
    valid_ -= width;
    if (valid_ <= 16) Append16();
    return value;
  }

  // Moves the reader to the first unread bit and lowers `remaining` by the bytes passed.
  void Finish(BitReader& reader) const {
    const uint32_t bytePtr = next_ - (valid_ + 7) / 8;
    const uint32_t advanced = bytePtr - reader.bytePtr;
    reader.remaining = advanced >= reader.remaining ? 0 : reader.remaining - advanced;
    reader.bytePtr = bytePtr;
    reader.bitPos = (valid_ - 1) % 8;
  }

 private:
  // Appends the next two input bytes, big-endian, directly below the valid bits.
  void Append16() {
    const uint32_t pair = (ByteOrZero(reader_, next_) << 8) | ByteOrZero(reader_, next_ + 1);
    next_ += 2;
    cache_ |= pair << (16 - valid_);
    valid_ += 16;
  }

  const BitReader& reader_;
  uint32_t next_;    // index of the next byte to load
  uint32_t cache_ = 0;
  uint32_t valid_ = 0;
};

void ReadLspIndices(BitCache& bits, LspIndices& lspIndex) {
  for (int j = 0; j < kLspCount; ++j) lspIndex[j] = bits.Take(LspIndexBits[j]);
}

// Lags of subframes 0 and 2 are absolute codes; those of 1 and 3 index a
// 64-entry window around the absolute code before them.
void ReadPitchLags(BitCache& bits, FrameParams& params, uint32_t& prevLagCode) {
  for (int s = 0; s < kSubframes; s += 2) {
    const uint32_t absolute = bits.Take(kAbsoluteLagBits);
    params.pitchLag[s] = LagTable[absolute];
    prevLagCode = absolute;
    const uint32_t relative = bits.Take(kRelativeLagBits);
    params.pitchLag[s + 1] = LagTable[RelativeLagWindowStart(prevLagCode) + relative];
    prevLagCode = relative;
  }
}

// Per-subframe codebook groups, each holding codes only for the present subframes.
struct PresentSubframes {
  std::array<bool, kSubframes> present;
};

void ReadCodebookA(BitCache& bits, FrameParams& params, const PresentSubframes& which) {
  for (int s = 0; s < kSubframes; ++s)
    if (which.present[s]) params.codebookAIndex[s] = bits.Take(kCodebookIndexBits) + 1;
  for (int s = 0; s < kSubframes; ++s)
    if (which.present[s]) params.codebookAGain[s] = CodebookGainTable[bits.Take(kGainCodeBits)];
}

void ReadCodebookB(BitCache& bits, FrameParams& params, const PresentSubframes& which) {
  for (int s = 0; s < kSubframes; ++s)
    if (which.present[s]) params.codebookBIndex[s] = bits.Take(kCodebookIndexBits) + 1;
  for (int s = 0; s < kSubframes; ++s)
    if (which.present[s]) params.codebookBGain[s] = CodebookGainTable[bits.Take(kGainCodeBits)];
}

}  // namespace

// The reads below follow the frame layout's field order and widths.
void ParseFrame(CodingMode mode, FrameTarget target, BitReader& reader) {
  BitCache bits(reader);
  FrameParams& params = target.params;

  ReadLspIndices(bits, target.lspIndex);
  ReadPitchLags(bits, params, target.prevLagCode);
  for (int s = 0; s < kSubframes; ++s) params.pitchGain[s] = PitchGainTable[bits.Take(kGainCodeBits)];

  PresentSubframes which{{true, true, true, true}};
  if (HasFixedFlags(mode)) {
    for (int s = 0; s < kSubframes; ++s) {
      params.fixedPresent[s] = bits.Take(kFixedFlagBits);
      which.present[s] = params.fixedPresent[s] != 0;
    }
  }
  if (CarriesCodebookA(mode)) ReadCodebookA(bits, params, which);
  ReadCodebookB(bits, params, which);

  bits.Finish(reader);
}

}  // namespace ruv
