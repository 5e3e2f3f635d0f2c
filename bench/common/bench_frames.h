// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Coded ruv streams made for the benchmarks: speech-like random frames, and
// those frames packed into blocks behind a stream header. Built on the stream
// writer and the stages only, so that the stage benchmark needs nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ruv_stream/frame_codes.h"

namespace ruv::bench {

// Which subframes of a coding mode 2 frame carry fixed-codebook data.
enum class Mode2Flags {
  kTypical,  // each subframe with probability 3/4: 170 bits per frame on average, as
             // ruv's encoder codes speech at its default quality
  kAll,      // all four (198 bits, the longest frame)
};

struct RandomFrameOptions {
  uint32_t codingMode = 1;
  uint32_t frames = 2000;
  uint64_t seed = 1;
  // Share of subframes whose pitch lag has a fraction; real speech has about
  // 27 %, and the fractional interpolator dominates the excitation's cost.
  double fractionalLagShare = 0.27;
  Mode2Flags mode2Flags = Mode2Flags::kTypical;
};

// Frames whose codes stay in the range real speech uses, so that the filter
// stays stable and the excitation does not sit at its clamp: LSP indices within
// one step of the decoder's start-up indices, pitch gains from -0.2 to 1.0,
// lags over the whole table with the requested share of fractional lags.
std::vector<stream::FrameCodes> RandomFrames(const RandomFrameOptions& options);

struct BlockSpan {
  uint32_t offset;  // first byte of the block in CodedStream::bytes
  uint32_t length;  // bytes of the block, header and padding included
  uint32_t frames;  // frames it decodes to (0 for frameless blocks)
};

// A whole stream: the 19-byte header, the blocks, the end-of-stream block.
struct CodedStream {
  uint32_t codingMode = 1;
  std::vector<uint8_t> bytes;
  std::vector<BlockSpan> blocks;  // every block but the end-of-stream block
  uint32_t frames = 0;            // frames in all blocks

  // Bytes of the blocks, the end-of-stream block included: what a host stores
  // or sends after the header.
  uint64_t CodedBytes() const;
};

// Packs frames into blocks of eight, the remainder into a counted block, with
// a tagged header for `codingMode` and the end-of-stream block after them.
CodedStream PackStream(uint32_t codingMode, std::span<const stream::FrameCodes> frames);

}  // namespace ruv::bench
