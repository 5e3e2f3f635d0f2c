#include "ruv_stream/stream_writer.h"

#include <cassert>

namespace ruv::stream {
namespace {

constexpr std::array<uint32_t, 10> kLspBits = {3, 4, 4, 4, 4, 3, 3, 3, 3, 3};

uint32_t Mask(uint32_t value, uint32_t bits) { return bits >= 32 ? value : value & ((1u << bits) - 1u); }

// The fields every frame starts with: LSPs, four lags, four pitch gains (82 bits).
void WriteCommonPart(BitWriter& writer, const FrameCodes& codes) {
  for (int j = 0; j < 10; ++j) writer.Write(codes.lsp[j], kLspBits[j]);
  for (int s = 0; s < 4; ++s) writer.Write(codes.lagCode[s], s % 2 == 0 ? 8 : 6);
  for (int s = 0; s < 4; ++s) writer.Write(codes.pitchGainCode[s], 5);
}

// One group of per-subframe codes, for the subframes that `present` selects.
void WriteGroup(BitWriter& writer, const std::array<uint32_t, 4>& group, uint32_t bits,
                const std::array<bool, 4>& present) {
  for (int s = 0; s < 4; ++s) {
    if (present[s]) writer.Write(group[s], bits);
  }
}

}  // namespace

void BitWriter::Write(uint32_t value, uint32_t bits) {
  value = Mask(value, bits);
  for (uint32_t i = bits; i-- > 0;) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bitCount_ % 8)));
    ++bitCount_;
  }
}

void BitWriter::PadToByte() { bitCount_ = (bitCount_ + 7) / 8 * 8; }

uint32_t FrameBitCount(uint32_t codingMode, const FrameCodes& codes) {
  if (codingMode == 1) return 138;
  if (codingMode != 2) return 194;
  uint32_t flagged = 0;
  for (uint32_t f : codes.fixedPresent) flagged += f & 1u;
  return 86 + 28 * flagged;
}

void WriteFrame(BitWriter& writer, uint32_t codingMode, const FrameCodes& codes) {
  WriteCommonPart(writer, codes);
  std::array<bool, 4> present = {true, true, true, true};
  if (codingMode == 2) {
    for (int s = 0; s < 4; ++s) {
      writer.Write(codes.fixedPresent[s], 1);
      present[s] = (codes.fixedPresent[s] & 1u) != 0;
    }
  }
  if (codingMode != 1) {
    WriteGroup(writer, codes.codebookACode, 9, present);
    WriteGroup(writer, codes.codebookAGainCode, 5, present);
  }
  WriteGroup(writer, codes.codebookBCode, 9, present);
  WriteGroup(writer, codes.codebookBGainCode, 5, present);
}

std::array<uint8_t, kStreamHeaderBytes> MakeStreamHeader(const std::array<uint16_t, 7>& extra) {
  std::array<uint8_t, kStreamHeaderBytes> header{};
  std::array<uint16_t, 9> fields{8000, 1};
  for (int i = 0; i < 7; ++i) fields[2 + i] = extra[i];
  header[0] = 0xF8;
  for (int i = 0; i < 9; ++i) {
    header[1 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
    header[2 + 2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
  }
  return header;
}

std::vector<uint8_t> MakeBlock(BlockKind kind, uint32_t codingMode, std::span<const FrameCodes> frames) {
  BitWriter writer;
  switch (kind) {
    case BlockKind::kEightFrames:
      assert(frames.size() == kFramesPerBlock);
      writer.Write(0, 1);
      break;
    case BlockKind::kSilent:
      assert(frames.size() == kFramesPerBlock);
      writer.Write(0b110, 3);
      writer.Write(0, 3);
      break;
    case BlockKind::kCounted:
      assert(frames.size() <= kMaxCountedFrames);
      writer.Write(0xFA, 8);
      writer.Write(static_cast<uint32_t>(frames.size()), 8);
      break;
  }
  for (const FrameCodes& frame : frames) WriteFrame(writer, codingMode, frame);
  writer.PadToByte();
  return writer.TakeBytes();
}

}  // namespace ruv::stream
