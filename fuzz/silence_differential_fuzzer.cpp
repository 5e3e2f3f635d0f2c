// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Two decoders of the same configuration fed the same blocks, except that the
// first also receives blocks that must leave its state alone: silent blocks
// replaced by silence, blocks without frames, end-of-stream blocks, invalid
// blocks and calls made while no user is hooked. Whatever comes after, both
// decoders must give the same results, byte for byte. (A silent block decoded
// with silenceWanted other than 1 runs its frames and moves the state; such
// blocks go to both decoders.) The second decoder is created over a
// workspace filled with the fill byte, so that its past is not the first's.
//
// Input: mode byte, rate byte, flag byte, fill byte (valid configurations
// only); then items of a control byte, a length byte and that many bytes.
// Control bits 0-2 pick the item (4: silent block replaced by silence, 5: a
// frameless, end or invalid block, 6: a call while unhooked, all to the first
// decoder only; anything else: a block for both), bits 3-5 silenceWanted.
// Both decoders decode two blocks of eight frames per input at most (a
// FrameBudget without its long block: decode_block tries those).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"

using namespace ruv::fuzz;

namespace {

// Frames both decoders decode per input.
constexpr uint32_t kFramesPerInput = 16;

// Block headers that carry no frames, or that no block type has. The low bits
// of the shorter code words come from the input.
struct NeutralHeader {
  uint8_t word;
  uint8_t freeBits;  // mask of the bits after the code word
};
constexpr std::array<NeutralHeader, 12> kNeutralHeaders = {{
    {0x80, 0x3F},  // type 2
    {0xE0, 0x07},  // type 0x300
    {0xE8, 0x07},  // type 0x400
    {0xF0, 0x07},  // type 0x200
    {0xF8, 0x00},  // type 0x100, also a stream header's lead byte
    {0xFB, 0x00},  // type 4
    {0xFF, 0x00},  // type 0x500
    {0xF9, 0x00},  // end of stream
    {0xFA, 0x00},  // counted block of no frames: the count byte is forced to 0
    {0xFC, 0x00},  // invalid
    {0xFD, 0x00},  // invalid
    {0xFE, 0x00},  // invalid
}};

// The input's bytes, at least `minimum` of them (zeros added).
std::vector<uint8_t> PaddedCopy(std::span<const uint8_t> bytes, size_t minimum) {
  std::vector<uint8_t> block(std::max(bytes.size(), minimum), 0);
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

std::vector<uint8_t> NeutralBlock(std::span<const uint8_t> bytes, uint8_t pick) {
  const NeutralHeader& h = kNeutralHeaders[pick % kNeutralHeaders.size()];
  std::vector<uint8_t> block = PaddedCopy(bytes, h.word == 0xFA ? 2 : 1);
  block[0] = static_cast<uint8_t>(h.word | (block[0] & h.freeBits));
  if (h.word == 0xFA) block[1] = 0;
  return block;
}

// A silent block: code word 110, then whatever the input holds.
std::vector<uint8_t> SilentBlock(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> block = PaddedCopy(bytes, 1);
  block[0] = static_cast<uint8_t>(0xC0 | (block[0] & 0x1F));
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource in({data, size});
  HookedScope hooked;
  const RuvDecoderConfig config = ConfigFromBytes(in, /*validOnly=*/true);
  const uint8_t fill = in.Byte();
  Decoder witness(config);      // sees the neutral blocks too
  Decoder plain(config, fill);  // sees only the blocks that both get; its workspace held `fill` bytes
  RUV_FUZZ_CHECK(witness.valid() && plain.valid());
  FrameBudget budget(kFramesPerInput);
  std::vector<uint8_t> scratch;

  while (!in.Empty()) {
    const uint8_t control = in.Byte();
    const std::span<const uint8_t> bytes = in.Bytes(in.Byte());
    const uint32_t silenceWanted = SilenceWantedFromBits(control >> 3);
    switch (control & 7) {
      case 4: {
        const BlockResult r = CheckedDecode(witness, SilentBlock(bytes), 1, true, fill);
        RUV_FUZZ_CHECK(r.blockStatus == RUV_BLOCK_SILENCE);
        break;
      }
      case 5: {
        const BlockResult r = CheckedDecode(witness, NeutralBlock(bytes, control >> 3), silenceWanted, true, fill);
        RUV_FUZZ_CHECK(r.outputBytes == 0);
        break;
      }
      case 6:
        RUV_FUZZ_CHECK(RuvDecodeUnhook() == RuvSuccess);
        CheckedDecode(witness, bytes, silenceWanted, false, fill);
        RUV_FUZZ_CHECK(RuvDecodeHook() == RuvSuccess);
        break;
      default: {
        const bool silence = QueryBlock(bytes).type == RUV_BLOCK_TYPE_SILENT && silenceWanted == 1;
        const std::optional<std::span<const uint8_t>> block =
            budget.Admit(bytes, silence, /*longAsked=*/false, scratch);
        if (!block) return 0;
        const BlockResult a = CheckedDecode(witness, *block, silenceWanted, true, fill);
        const BlockResult b = CheckedDecode(plain, *block, silenceWanted, true, fill);
        RUV_FUZZ_CHECK(a == b);
        break;
      }
    }
  }
  return 0;
}
