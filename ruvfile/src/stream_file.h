// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The record behind a RuvFile handle: its memory, its input (a span in
// memory, or a read buffer over callbacks), the block table, the positions of
// playback and of discovery, one decoder and the concealment state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "concealment.h"
#include "framing.h"
#include "stream_walk.h"
#include "ruv_postfilter.h"
#include "ruvfile.h"

namespace ruvfile {

// One block table entry.
struct Entry {
  uint64_t offset = 0;
  uint64_t startFrame = 0;     // frames before it
  uint64_t decodedBefore = 0;  // frames a full decode feeds the decoder before it
  uint32_t bytes = 0;
  uint32_t type = 0;
  uint32_t frames = 0;         // complete frames
  uint32_t flags = 0;          // RUVFILE_BLOCK_*
};
static_assert(sizeof(Entry) == RUVFILE_BLOCK_ENTRY_BYTES);

// Where a walk through the blocks stands: the block that starts there.
struct Cursor {
  uint64_t offset = RUV_STREAM_HEADER_BYTES;
  uint64_t index = 0;
  uint64_t startFrame = 0;
  uint64_t decodedBefore = 0;
};

enum class SourceKind { kMemory, kCallbacks, kBlocks };

inline constexpr size_t kScratchBytes = RUV_FRAMES_PER_BLOCK * RUV_MAX_FRAME_BYTES_22050;
static_assert(kScratchBytes >= RUV_MAX_SILENCE_BYTES);

struct FileRecord {
  // Memory: the host's region (arena*) or the allocator.
  RuvFileAllocator allocator{};
  uint8_t* arenaLow = nullptr;   // first free byte after the record and the table
  uint8_t* arenaEnd = nullptr;
  bool inArena = false;

  // Options.
  SourceKind kind = SourceKind::kMemory;
  uint32_t mode = 0;
  uint32_t rate = 8000;
  uint32_t bits = 16;
  uint32_t flags = 0;
  uint32_t readChunk = 65536;

  // Input: bytes [base, base + length) at `window`.
  const uint8_t* window = nullptr;
  size_t length = 0;
  uint64_t base = 0;
  bool eof = true;
  bool keepAll = false;          // keep every byte read: the walk of every mode at open must be read again
  uint8_t* buffer = nullptr;     // callback input's buffer (window == buffer)
  size_t capacity = 0;
  RuvFileCallbacks callbacks{};

  StreamHeader header;
  RuvFileDetection detection{};

  // The table, and what discovery has found so far: its walk in the
  // file's mode says where it stands, how it ended and what it counted.
  Entry* table = nullptr;
  uint64_t count = 0;
  uint64_t tableCapacity = 0;
  Cursor frontier;
  ModeWalk walk;
  uint64_t totalFrames = 0;       // of the blocks discovered
  uint64_t totalSamples = 0;      // at `rate`, of the blocks discovered
  Entry pending{};                // without a table: the block at the frontier, found but not passed
  bool hasPending = false;

  // Playback.
  Cursor position;
  bool damageReported = false;
  bool exact = true;              // the decoder has seen exactly what a full decode feeds it

  // The decoder.
  alignas(8) uint8_t workspace[RUV_WORKSPACE_BYTES_CONVERTED];
  RuvDecoderHandle decoder = nullptr;
  // With RUVFILE_DECODE_ENHANCE: the postfilter, which takes the decoder's
  // 8000 Hz 16-bit output to the file's rate and width. It lives in the
  // workspace, after the 8000 Hz decoder, in the room a converting one needs.
  RuvPostfilterHandle postfilter = nullptr;
  bool hooked = false;
  uint64_t decoderFrames = 0;     // frames fed to this decoder

  // Concealment.
  FrameCodes lastGood;
  bool haveLastGood = false;
  uint32_t lastPeak = 0;          // largest magnitude in the last good block's output
  uint32_t blockPeak = 0;         // of the block being decoded
  uint32_t lostRun = 0;           // frames concealed since the last good one
  uint32_t seed = 0;

  alignas(8) uint8_t scratch[kScratchBytes];
  RuvFileError error{};
};

}  // namespace ruvfile
