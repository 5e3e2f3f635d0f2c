// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Fixture streams for the tool's and ruvfile's tests, built with the stream
// writer from pseudo-random frame codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ruv_stream/frame_codes.h"

namespace ruv::testing {

enum class Piece { kEightFrames, kSilent, kCounted, kFrameless, kEndOfStream };

struct PieceSpec {
  Piece piece;
  uint32_t frames = 0;  // kCounted only
};

struct FixtureStream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> blockOffsets;  // where each piece starts
  std::vector<size_t> blockBytes;    // and how long it is
  uint64_t frames = 0;               // frames in all blocks
};

// Frame codes drawn from `seed`; in mode 2 the four flags are drawn too.
stream::FrameCodes RandomFrame(uint32_t& seed);

// A header (tagged with `codingMode` or with zero extra fields), then the pieces.
FixtureStream BuildStream(uint32_t codingMode, const std::vector<PieceSpec>& pieces, bool tagged, uint32_t seed = 1);

// A typical stream: eight-frame, silent and counted blocks, then the end block.
FixtureStream TypicalStream(uint32_t codingMode, bool tagged, uint32_t seed = 1, uint32_t eightFrameBlocks = 4);

}  // namespace ruv::testing
