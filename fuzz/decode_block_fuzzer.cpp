// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// A host's whole decoding session driven by the fuzzer: a decoder configured
// from the first bytes (coding modes, rate options and versions valid or not,
// both sample widths, stray flag bits), then a run of blocks, each checked by
// CheckedDecode. Some calls are made with no user hooked or on a destroyed
// decoder, to see the statuses come in their order and write nothing.
//
// Input: mode byte, rate byte, flag byte, fill byte; then per block a control
// byte and a length byte followed by the block's bytes. Control bits 0-2 pick
// silenceWanted, bits 3-4 the kind of call (0, 1: plain; 2: while unhooked;
// 3: on a destroyed decoder, which is then created anew), bit 5 adds 200 to
// the length so that blocks longer than the decoder takes occur too, bit 6
// lets the one long block of the input's FrameBudget through (three blocks of
// eight frames per input cross two block boundaries, at a fifth of the time
// that unbounded inputs took).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"

using namespace ruv::fuzz;

namespace {
constexpr uint32_t kFramesPerInput = 24;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource in({data, size});
  HookedScope hooked;
  const RuvDecoderConfig config = ConfigFromBytes(in, /*validOnly=*/false);
  const uint8_t fill = in.Byte();
  Decoder decoder(config);
  if (!decoder.exists()) return 0;

  FrameBudget budget(kFramesPerInput);
  std::vector<uint8_t> scratch;
  while (!in.Empty()) {
    const uint8_t control = in.Byte();
    const size_t length = in.Byte() + ((control & 0x20) ? 200u : 0u);
    const uint32_t silenceWanted = SilenceWantedFromBits(control);
    const std::span<const uint8_t> bytes = in.Bytes(length);
    const bool silence = QueryBlock(bytes).type == RUV_BLOCK_TYPE_SILENT && silenceWanted == 1;
    const std::optional<std::span<const uint8_t>> admitted =
        budget.Admit(bytes, silence, (control & 0x40) != 0, scratch);
    if (!admitted) break;
    const std::span<const uint8_t> block = *admitted;
    switch ((control >> 3) & 3) {
      case 2:
        RUV_FUZZ_CHECK(RuvDecodeUnhook() == RuvSuccess);
        CheckedDecode(decoder, block, silenceWanted, /*hooked=*/false, fill);
        RUV_FUZZ_CHECK(RuvDecodeHook() == RuvSuccess);
        break;
      case 3:
        decoder.Destroy();
        CheckedDecode(decoder, block, silenceWanted, /*hooked=*/true, fill);
        decoder.Destroy();
        decoder.Create();
        break;
      default:
        CheckedDecode(decoder, block, silenceWanted, /*hooked=*/true, fill);
        break;
    }
  }
  return 0;
}
