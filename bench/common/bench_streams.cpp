// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "bench_streams.h"

#include "ruvfile.h"

namespace ruv::bench {

// Reads coded streams through ruvfile to find where their blocks lie, how many subframes carry
// fixed-codebook data and which coding mode applies. SplitStream and FixedSubframeShare each open
// the bytes in memory, copy what they need out of the library and close the handle before
// returning. FixedSubframeShare parses the stream's bytes anew, so it works on any CodedStream,
// split or packed.
SplitResult SplitStream(std::span<const uint8_t> bytes, uint32_t codingMode) {
  SplitResult result;
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = static_cast<int32_t>(codingMode);
  RuvFile* file = nullptr;
  if (RuvFileOpenMemory(bytes.data(), bytes.size(), &options, &file, nullptr) != RUVFILE_OK) {
    result.error = "byte 0: not a ruv stream header (19 bytes: 0xF8, rate 8000, version 1)";
    return result;
  }
  RuvFileInfo info{};
  RuvFileInfoGet(file, &info);
  // Only these two problems fail the split; with any other value the block list is still built.
  if (info.problem == RUVFILE_PROBLEM_INVALID_BLOCK || info.problem == RUVFILE_PROBLEM_TRUNCATED_BLOCK) {
    result.error = "byte " + std::to_string(info.problemOffset) +
                   (info.problem == RUVFILE_PROBLEM_INVALID_BLOCK ? ": invalid block header (is the coding mode right?)"
                                                                  : ": the stream ends inside a block");
    RuvFileClose(file);
    return result;
  }
  CodedStream& out = result.stream;
  out.codingMode = codingMode;
  // The header is copied too, so the blocks' byte offsets index out.bytes directly.
  out.bytes.assign(bytes.begin(), bytes.end());
  for (uint64_t i = 0; i < info.blocks; ++i) {
    RuvFileBlock block{};
    RuvFileBlockGet(file, i, &block);
    // Stopping here keeps the end block out of the list, while its byte stays in out.bytes.
    if (block.flags & RUVFILE_BLOCK_END) break;
    out.blocks.push_back({static_cast<uint32_t>(block.byteOffset), block.bytes, block.frames});
    out.frames += block.frames;
  }
  RuvFileClose(file);
  return result;
}

double FixedSubframeShare(const CodedStream& stream) {
  // Leaving early for zero frames also avoids dividing by zero below.
  if (stream.codingMode != 2 || stream.frames == 0) return 1.0;
  // Every mode 2 frame is 86 bits and 28 more per flagged subframe.
  RuvFileOptions options;
  RuvFileOptionsInit(&options);
  options.codingMode = 2;
  RuvFile* file = nullptr;
  if (RuvFileOpenMemory(stream.bytes.data(), stream.bytes.size(), &options, &file, nullptr) != RUVFILE_OK) return 0.0;
  RuvFileInfo info{};
  RuvFileInfoGet(file, &info);
  RuvFileClose(file);
  // One frame of 170 bits gives (170 - 86) / 28 = 3 flagged subframes, a share of 0.75.
  const uint64_t flagged = (info.counts.frameBits - uint64_t{RUV_FRAME_BITS_MODE2_BASE} * info.counts.frames) /
                           RUV_FRAME_BITS_MODE2_FIXED;
  return static_cast<double>(flagged) / (4.0 * static_cast<double>(info.counts.frames));
}

int StreamCodingMode(std::span<const uint8_t> bytes) {
  RuvFileDetection detection{};
  if (RuvFileDetectMode(bytes.data(), bytes.size(), -1, &detection) != RUVFILE_OK) return -1;
  return detection.mode;
}

}  // namespace ruv::bench
