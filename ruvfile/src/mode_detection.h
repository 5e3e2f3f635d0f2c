// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The walk of a whole stream in one coding mode, and the coding-mode
// detection built on it: the caller's choice, then the encoder's header tag,
// then the one mode that reads the stream to its end.
#pragma once

#include "framing.h"
#include "ruvfile.h"

namespace ruvfile {

// A whole stream read in one mode, from the header to the first problem.
struct StreamWalk {
  uint64_t blocks = 0;      // read completely, the end-of-stream block included
  uint64_t frames = 0;      // announced by them
  bool endOfStream = false;
  size_t soundBytes = 0;    // the header and the blocks read completely
  int32_t problem = RUVFILE_PROBLEM_NONE;
  size_t problemOffset = 0;
  size_t problemBytes = 0;  // unread after an invalid code word, present of a truncated block, trailing
};
// Needs a header that passed ReadStreamHeader.
[[nodiscard]] StreamWalk WalkStream(Bytes stream, uint32_t mode);

// Settles the mode of `stream` (whose header passed the checks); `given` is
// -1 or the caller's mode. Allocates nothing.
[[nodiscard]] RuvFileDetection DetectMode(Bytes stream, int32_t given);

}  // namespace ruvfile
