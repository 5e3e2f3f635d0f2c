#include "api/block_layer.h"

#include <array>
#include <cstring>

namespace ruv {
namespace {

struct BlockCode {
  uint32_t type;
  uint32_t length;  // bits of the code word
  uint32_t word;    // the code word, right-aligned
};

// Block header code words, searched in this order; the first match is taken.
// 11111100, 11111101 and 11111110 belong to no type.
constexpr std::array<BlockCode, 11> kBlockCodes = {{
    {kEightFrameBlock, 1, 0b0},
    {2, 2, 0b10},
    {kSilentBlock, 3, 0b110},
    {0x300, 5, 0b11100},
    {0x400, 5, 0b11101},
    {0x200, 5, 0b11110},
    {0x100, 8, 0b11111000},
    {kEndOfStreamBlock, 8, 0b11111001},
    {kCountedBlock, 8, 0b11111010},
    {4, 8, 0b11111011},
    {0x500, 8, 0b11111111},
}};

// A silent block's three bits after its code word carry no information.
constexpr uint32_t kSilentBlockPadBits = 3;
constexpr uint32_t kFrameCountBits = 8;

// Silence samples for eight frames, by rate option 0, 4, 5.
constexpr uint32_t SilenceSampleCount(uint32_t rateOption) {
  if (rateOption == 4) return 5292;
  if (rateOption == 5) return 2646;
  return 1920;
}

}  // namespace

uint32_t ReadBlockHeader(BitReader& reader, uint32_t& frames) {
  frames = 0;
  const uint32_t w = PeekByte(reader);
  for (const BlockCode& code : kBlockCodes) {
    const uint32_t mask = (0xFFu << (8 - code.length)) & 0xFFu;
    if ((w & mask) != code.word << (8 - code.length)) continue;
    SkipBits(reader, code.length);
    if (code.type == kEightFrameBlock) {
      frames = 8;
    } else if (code.type == kSilentBlock) {
      frames = 8;
      SkipBits(reader, kSilentBlockPadBits);
    } else if (code.type == kCountedBlock) {
      frames = ReadBits(reader, kFrameCountBits);
    }
    return code.type;
  }
  return kInvalidBlockType;
}

uint32_t SilenceByteCount(const DecoderState& state) {
  const uint32_t samples = SilenceSampleCount(state.rateOption);
  return (state.flags & kFlag8Bit) ? samples : 2 * samples;
}

uint32_t WriteSilence(const DecoderState& state, uint8_t* output) {
  const uint32_t bytes = SilenceByteCount(state);
  // 16-bit silence is all zero bytes; 8-bit silence is the unsigned mid-level.
  std::memset(output, (state.flags & kFlag8Bit) ? 0x80 : 0x00, bytes);
  return bytes;
}

}  // namespace ruv
