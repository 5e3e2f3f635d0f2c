// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The walk of a stream's blocks in one coding mode, block by block as the
// bytes come: what it read, how it stopped, and counts by kind. The one
// place where a stream is walked: discovery builds the block table with it,
// and coding-mode detection walks every mode with it.
#pragma once

#include "framing.h"
#include "ruvfile.h"

namespace ruvfile {

class ModeWalk {
 public:
  explicit ModeWalk(uint32_t mode = 0) : mode_(mode) {}

  enum class Step {
    kBlock,  // `block` was read; a truncated one ends the walk
    kMore,   // the block at offset() is not whole in the bytes given: give more
    kOver,   // the walk has ended (the data ended, or an invalid code word or end-of-stream block came)
  };

  // Reads the block at offset() from `rest`, the stream's bytes from there
  // on (all that is left of the input if `ended`).
  Step Next(Bytes rest, bool ended, BlockSpan& block);

  // Once the walk is over and the input has been read to its end: the
  // input's length, which gives the bytes that an invalid code word leaves
  // unread and the bytes after the end-of-stream block.
  void SetTotal(uint64_t totalBytes);

  uint32_t mode() const { return mode_; }
  bool over() const { return over_; }
  // Whether the problem's bytes wait for SetTotal.
  bool needsTotal() const { return needsTotal_; }
  uint64_t offset() const { return offset_; }  // the next block's, or where the walk stopped
  uint64_t soundBytes() const { return soundBytes_; }  // the header and the blocks read completely
  // Blocks, frames, the problem and irregular blocks of the blocks read completely.
  const RuvFileModeTrial& trial() const { return trial_; }
  const RuvFileBlockCounts& counts() const { return counts_; }
  // The truncated block the walk ended in, if it did (its complete frames).
  bool endedInTruncatedBlock() const { return truncated_.type != RUV_BLOCK_TYPE_INVALID; }
  const BlockSpan& truncatedBlock() const { return truncated_; }

 private:
  void Count(Bytes rest, const BlockSpan& block);
  void Stop(int32_t problem, uint32_t code);

  uint32_t mode_;
  uint64_t offset_ = RUV_STREAM_HEADER_BYTES;
  uint64_t soundBytes_ = RUV_STREAM_HEADER_BYTES;
  bool over_ = false;
  bool needsTotal_ = false;
  RuvFileModeTrial trial_{0, 0, 0, 0, RUVFILE_PROBLEM_NONE, 0, RUVFILE_NO_OFFSET, 0, 0};
  RuvFileBlockCounts counts_{};
  BlockSpan truncated_;
};

// Walks all of `stream` (a header that passed the checks, then blocks) in `mode`.
[[nodiscard]] ModeWalk WalkWhole(Bytes stream, uint32_t mode);

}  // namespace ruvfile
