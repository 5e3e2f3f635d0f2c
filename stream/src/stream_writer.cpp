// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_stream/stream_writer.h"

#include <algorithm>
#include <cassert>

#include "frame/block_header.h"
#include "frame/frame_layout.h"

namespace ruv::stream {
namespace {

// A shift by 32 is undefined for a 32-bit value, so widths of 32 and more return the value whole.
// Mask(0x1F5, 8) gives 0xF5.
uint32_t Mask(uint32_t value, uint32_t bits) { return bits >= 32 ? value : value & ((1u << bits) - 1u); }

// The code that fills one slot of the frame layout.
uint32_t CodeOf(const FrameCodes& codes, const FrameFieldSlot& slot) {
  switch (slot.field) {
    case FrameField::kLspIndex: return codes.lsp[slot.index];
    case FrameField::kLagCode: return codes.lagCode[slot.index];
    case FrameField::kPitchGainCode: return codes.pitchGainCode[slot.index];
    case FrameField::kFixedFlag: return codes.fixedPresent[slot.index];
    case FrameField::kCodebookAIndex: return codes.codebookACode[slot.index];
    case FrameField::kCodebookAGainCode: return codes.codebookAGainCode[slot.index];
    case FrameField::kCodebookBIndex: return codes.codebookBCode[slot.index];
    case FrameField::kCodebookBGainCode: return codes.codebookBGainCode[slot.index];
  }
  return 0;
}

// Only bit 0 counts as the flag. FrameBitCount and WriteFrame both ask here, so they judge a
// subframe alike.
bool IsFlagged(const FrameCodes& codes, int subframe) { return (codes.fixedPresent[subframe] & 1u) != 0; }

void WriteBlockCode(BitWriter& writer, uint32_t type) {
  const BlockCode code = BlockCodeOf(type);
  writer.Write(code.word, code.length);
}

}  // namespace

// Appends the low `bits` bits of `value`, most significant first. On an empty writer, 110 in 3
// bits gives 0xC0; then 5 in 7 bits puts 00001 into the five free bits (0xC1) and the last two,
// 01, into a new byte (0x40).
void BitWriter::Write(uint32_t value, uint32_t bits) {
  value = Mask(value, bits);
  // As many of the remaining bits as the current byte has room for, at a time.
  while (bits > 0) {
    const auto used = static_cast<uint32_t>(bitCount_ % 8);
    // A byte is added only when it gets its first bit, so a write that ends on a byte boundary
    // leaves no empty byte behind.
    if (used == 0) bytes_.push_back(0);
    const uint32_t room = 8 - used;
    const uint32_t take = std::min(room, bits);
    const uint32_t chunk = (value >> (bits - take)) & ((1u << take) - 1u);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (chunk << (room - take)));
    bitCount_ += take;
    bits -= take;
  }
}

// Moves only the count, 13 to 16 for instance, while 16 stays 16. The skipped bits are already
// zero because Write adds its bytes as 0, and the reader's IsIrregular counts on zero padding.
void BitWriter::PadToByte() { bitCount_ = (bitCount_ + 7) / 8 * 8; }

uint32_t FrameBitCount(CodingMode mode, const FrameCodes& codes) {
  uint32_t flagged = 0;
  for (int s = 0; s < kSubframes; ++s) flagged += IsFlagged(codes, s) ? 1 : 0;
  return FrameBits(mode, flagged);
}

void WriteFrame(BitWriter& writer, CodingMode mode, const FrameCodes& codes) {
  for (const FrameFieldSlot& slot : FrameLayoutOf(mode)) {
    // A slot left out takes no bits at all, so the frame gets shorter instead of holding zeros.
    if (slot.needsFlag && !IsFlagged(codes, slot.index)) continue;
    writer.Write(CodeOf(codes, slot), slot.bits);
  }
}

std::array<uint8_t, kStreamHeaderBytes> MakeStreamHeader(const std::array<uint16_t, 7>& extra) {
  std::array<uint8_t, kStreamHeaderBytes> header{};
  std::array<uint16_t, 9> fields{RUV_CODED_SAMPLE_RATE, 1};
  for (int i = 0; i < 7; ++i) fields[2 + i] = extra[i];
  header[0] = RUV_STREAM_LEAD_BYTE;
  // Big-endian from byte 1: the rate 8000 (0x1F40) becomes 0x1F, 0x40. The extra words start at
  // byte 5, where ReadStreamHeader looks for them.
  for (int i = 0; i < 9; ++i) {
    header[1 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
    header[2 + 2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
  }
  return header;
}

std::vector<uint8_t> MakeBlock(BlockKind kind, CodingMode mode, std::span<const FrameCodes> frames) {
  BitWriter writer;
  switch (kind) {
    case BlockKind::kEightFrames:
      assert(frames.size() == kFramesPerBlock);
      WriteBlockCode(writer, kEightFrameBlock);
      break;
    case BlockKind::kSilent:
      assert(frames.size() == kFramesPerBlock);
      WriteBlockCode(writer, kSilentBlock);
      // These bits must be zero: the reader counts a silent block with one set as irregular, which
      // rules out finding the mode by parsing.
      writer.Write(0, kSilentBlockPadBits);
      break;
    case BlockKind::kCounted:
      assert(frames.size() <= kMaxCountedFrames);
      WriteBlockCode(writer, kCountedBlock);
      writer.Write(static_cast<uint32_t>(frames.size()), kFrameCountBits);
      break;
  }
  for (const FrameCodes& frame : frames) WriteFrame(writer, mode, frame);
  writer.PadToByte();
  return writer.TakeBytes();
}

}  // namespace ruv::stream
