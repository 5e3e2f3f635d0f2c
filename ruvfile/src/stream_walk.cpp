// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "stream_walk.h"

namespace ruvfile {
namespace {

// A silent block's code word 110; its three skipped bits follow.
constexpr uint64_t kSilentCodeBits = 3;

bool IsFrameless(uint32_t type) {
  return type != RUV_BLOCK_TYPE_FRAMES8 && type != RUV_BLOCK_TYPE_COUNTED && type != RUV_BLOCK_TYPE_SILENT &&
         type != RUV_BLOCK_TYPE_END;
}

// Whether `block` (at the start of `rest`) is one that no encoder writes: of a
// frameless type, or with a bit set where the format puts zeros (the padding
// to the byte boundary, a silent block's skipped bits). A wrong mode's walk
// through the bits of frames meets such blocks in most of its steps.
bool IsIrregular(Bytes rest, const BlockSpan& block) {
  if (block.type == RUV_BLOCK_TYPE_END) return false;
  if (IsFrameless(block.type)) return true;
  for (uint64_t bit = block.bits; bit < uint64_t{block.bytes} * 8; ++bit) {
    if (BitAt(rest, bit) != 0) return true;
  }
  if (block.type == RUV_BLOCK_TYPE_SILENT) {
    for (uint64_t bit = kSilentCodeBits; bit < block.headerBits; ++bit) {
      if (BitAt(rest, bit) != 0) return true;
    }
  }
  return false;
}

}  // namespace

void ModeWalk::Stop(int32_t problem, uint32_t code) {
  over_ = true;
  trial_.problem = problem;
  trial_.problemCode = code;
  trial_.problemOffset = offset_;
  trial_.clean = problem == RUVFILE_PROBLEM_NONE || problem == RUVFILE_PROBLEM_NO_END;
}

void ModeWalk::Count(Bytes rest, const BlockSpan& block) {
  ++trial_.blocks;
  trial_.frames += block.frames;
  if (IsIrregular(rest, block)) ++trial_.irregularBlocks;
  switch (block.type) {
    case RUV_BLOCK_TYPE_FRAMES8: ++counts_.eightFrames; break;
    case RUV_BLOCK_TYPE_COUNTED: ++counts_.counted; break;
    case RUV_BLOCK_TYPE_SILENT: ++counts_.silent; break;
    case RUV_BLOCK_TYPE_END: ++counts_.endOfStream; break;
    default: ++counts_.frameless; break;
  }
  counts_.frames += block.frames;
  counts_.frameBits += block.bits - block.headerBits;
  if (block.bytes > RUV_MAX_BLOCK_INPUT_BYTES) ++counts_.longBlocks;
}

ModeWalk::Step ModeWalk::Next(Bytes rest, bool ended, BlockSpan& block) {
  if (over_) return Step::kOver;
  if (rest.empty()) {
    if (!ended) return Step::kMore;
    Stop(RUVFILE_PROBLEM_NO_END, 0);
    trial_.problemBytes = 0;
    return Step::kOver;
  }
  block = ReadBlockAt(rest, 0, mode_);
  block.offset = size_t(offset_);
  if (block.type == RUV_BLOCK_TYPE_INVALID) {
    Stop(RUVFILE_PROBLEM_INVALID_BLOCK, rest[0]);
    needsTotal_ = true;
    return Step::kOver;
  }
  if (block.truncated) {
    if (!ended) return Step::kMore;
    Stop(RUVFILE_PROBLEM_TRUNCATED_BLOCK, block.frames);
    trial_.problemBytes = block.bytes;
    truncated_ = block;
    return Step::kBlock;
  }
  Count(rest, block);
  offset_ += block.bytes;
  soundBytes_ = offset_;
  if (block.type == RUV_BLOCK_TYPE_END) {
    over_ = true;
    trial_.endOfStream = 1;
    trial_.clean = 1;
    needsTotal_ = true;  // bytes after it would be trailing data
  }
  return Step::kBlock;
}

void ModeWalk::SetTotal(uint64_t totalBytes) {
  if (!needsTotal_) return;
  needsTotal_ = false;
  if (trial_.problem == RUVFILE_PROBLEM_INVALID_BLOCK) {
    trial_.problemBytes = totalBytes - offset_;
  } else if (totalBytes > offset_) {
    Stop(RUVFILE_PROBLEM_TRAILING_DATA, 0);
    trial_.problemBytes = totalBytes - offset_;
  }
}

ModeWalk WalkWhole(Bytes stream, uint32_t mode) {
  ModeWalk walk(mode);
  BlockSpan block;
  while (walk.offset() <= stream.size() &&
         walk.Next(stream.subspan(size_t(walk.offset())), true, block) == ModeWalk::Step::kBlock) {
  }
  walk.SetTotal(stream.size());
  return walk;
}

}  // namespace ruvfile
