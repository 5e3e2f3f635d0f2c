// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "fixture_streams.h"

#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::testing {

namespace {

// Advances the caller's seed in place, so the order of calls decides every value that follows.
uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;  // LCG: deterministic across platforms
  // In a generator modulo 2^32 the low bits repeat quickly, the lowest simply alternating.
  // Dropping eight of them gives the `& 1u` in RandomFrame a better bit and keeps results below
  // 2^24.
  return seed >> 8;
}

}  // namespace

// The order of these loops is part of the fixture: swapping two gives different frames for the
// same seed.
stream::FrameCodes RandomFrame(uint32_t& seed) {
  stream::FrameCodes codes;
  for (uint32_t& v : codes.lsp) v = Next(seed);
  for (uint32_t& v : codes.lagCode) v = Next(seed);
  for (uint32_t& v : codes.pitchGainCode) v = Next(seed);
  for (uint32_t& v : codes.fixedPresent) v = Next(seed) & 1u;
  for (uint32_t& v : codes.codebookACode) v = Next(seed);
  for (uint32_t& v : codes.codebookAGainCode) v = Next(seed);
  for (uint32_t& v : codes.codebookBCode) v = Next(seed);
  for (uint32_t& v : codes.codebookBGainCode) v = Next(seed);
  return codes;
}

FixtureStream BuildStream(uint32_t codingMode, const std::vector<PieceSpec>& pieces, bool tagged, uint32_t seed) {
  FixtureStream fixture;
  // Untagged streams carry seven zero fields here, yet their blocks are still built in codingMode.
  const auto header = stream::MakeStreamHeader(tagged ? stream::TaggedExtraFields(codingMode)
                                                      : std::array<uint16_t, 7>{});
  fixture.bytes.assign(header.begin(), header.end());
  for (const PieceSpec& spec : pieces) {
    std::vector<uint8_t> block;
    // Captures seed by reference, so it runs on from block to block and no block restarts the
    // sequence. Also keeps the frame total, which pieces that skip this lambda leave unchanged.
    const auto frames = [&](uint32_t n) {
      std::vector<stream::FrameCodes> list;
      for (uint32_t i = 0; i < n; ++i) list.push_back(RandomFrame(seed));
      fixture.frames += n;
      return list;
    };
    switch (spec.piece) {
      case Piece::kEightFrames: block = stream::MakeBlock(stream::BlockKind::kEightFrames, CodingModeOf(codingMode), frames(8)); break;
      case Piece::kSilent: block = stream::MakeBlock(stream::BlockKind::kSilent, CodingModeOf(codingMode), frames(8)); break;
      case Piece::kCounted:
        block = stream::MakeBlock(stream::BlockKind::kCounted, CodingModeOf(codingMode), frames(spec.frames));
        break;
      case Piece::kFrameless: block = {0x80}; break;  // type 2: code word 10, no frames
      case Piece::kEndOfStream: block = {stream::kEndOfStreamByte}; break;
    }
    // Must be read before the insert below, while the size is still the block's start; the first
    // offset equals the header's length.
    fixture.blockOffsets.push_back(fixture.bytes.size());
    fixture.blockBytes.push_back(block.size());
    fixture.bytes.insert(fixture.bytes.end(), block.begin(), block.end());
  }
  return fixture;
}

// With the default four blocks the pieces are 8, 8, silent 8, 8, 8, counted 5 and the end: 45
// frames. Below two blocks there is no silent piece.
FixtureStream TypicalStream(uint32_t codingMode, bool tagged, uint32_t seed, uint32_t eightFrameBlocks) {
  std::vector<PieceSpec> pieces;
  for (uint32_t i = 0; i < eightFrameBlocks; ++i) {
    pieces.push_back({Piece::kEightFrames});
    if (i == 1) pieces.push_back({Piece::kSilent});
  }
  pieces.push_back({Piece::kCounted, 5});
  pieces.push_back({Piece::kEndOfStream});
  return BuildStream(codingMode, pieces, tagged, seed);
}

}  // namespace ruv::testing
