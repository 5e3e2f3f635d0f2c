// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "mode_detection.h"

namespace ruvfile {
namespace {

RuvFileModeTrial TrialOf(const StreamWalk& walk) {
  RuvFileModeTrial trial{};
  trial.endOfStream = walk.endOfStream ? 1 : 0;
  trial.frames = walk.frames;
  trial.blocks = walk.blocks;
  trial.problem = walk.problem;
  trial.problemOffset = walk.problem == RUVFILE_PROBLEM_NONE ? RUVFILE_NO_OFFSET : walk.problemOffset;
  trial.clean = walk.problem == RUVFILE_PROBLEM_NONE || walk.problem == RUVFILE_PROBLEM_NO_END;
  return trial;
}

// The only mode for which `fits` holds, or -1 when none or several do.
template <typename Predicate>
int32_t OnlyMode(const RuvFileModeTrial (&trials)[RUV_CODING_MODES], Predicate fits) {
  int32_t found = -1;
  for (int32_t mode = 0; mode < int32_t{RUV_CODING_MODES}; ++mode) {
    if (!fits(trials[mode])) continue;
    if (found >= 0) return -1;
    found = mode;
  }
  return found;
}

template <typename Predicate>
uint32_t ModesWhere(const RuvFileModeTrial (&trials)[RUV_CODING_MODES], Predicate fits) {
  uint32_t modes = 0;
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) modes |= fits(trials[mode]) ? 1u << mode : 0u;
  return modes;
}

}  // namespace

StreamWalk WalkStream(Bytes stream, uint32_t mode) {
  StreamWalk walk;
  size_t offset = RUV_STREAM_HEADER_BYTES;
  walk.soundBytes = offset;
  while (offset < stream.size()) {
    const BlockSpan block = ReadBlockAt(stream, offset, mode);
    if (block.type == RUV_BLOCK_TYPE_INVALID || block.truncated) {
      walk.problem = block.truncated ? RUVFILE_PROBLEM_TRUNCATED_BLOCK : RUVFILE_PROBLEM_INVALID_BLOCK;
      walk.problemOffset = offset;
      walk.problemBytes = stream.size() - offset;
      return walk;
    }
    ++walk.blocks;
    walk.frames += block.frames;
    offset += block.bytes;
    walk.soundBytes = offset;
    if (block.type == RUV_BLOCK_TYPE_END) {
      walk.endOfStream = true;
      if (offset < stream.size()) {
        walk.problem = RUVFILE_PROBLEM_TRAILING_DATA;
        walk.problemOffset = offset;
        walk.problemBytes = stream.size() - offset;
      }
      return walk;
    }
  }
  walk.problem = RUVFILE_PROBLEM_NO_END;
  walk.problemOffset = offset;
  return walk;
}

RuvFileDetection DetectMode(Bytes stream, int32_t given) {
  RuvFileDetection detection{};
  detection.mode = -1;
  detection.source = RUVFILE_MODE_NONE;
  for (RuvFileModeTrial& trial : detection.trials) trial.problemOffset = RUVFILE_NO_OFFSET;
  if (given >= 0) {
    detection.mode = given;
    detection.source = RUVFILE_MODE_GIVEN;
    return detection;
  }
  if (const int32_t tagged = TaggedMode(ReadStreamHeader(stream)); tagged >= 0) {
    detection.mode = tagged;
    detection.source = RUVFILE_MODE_TAG;
    return detection;
  }

  detection.tried = 1;
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) detection.trials[mode] = TrialOf(WalkStream(stream, mode));
  const RuvFileModeTrial(&trials)[RUV_CODING_MODES] = detection.trials;

  // A clean parse that ends in an end-of-stream block is strong evidence: a
  // wrong mode would have to walk its random bits onto that very byte. One
  // that just stops with the data is weak: a wrong mode stops on the last
  // byte about as often as the right one does on a stream cut at a block
  // boundary. So it counts only when every other mode meets an invalid code
  // word, which no correct walk can.
  const auto cleanWithEnd = [](const RuvFileModeTrial& t) { return t.clean && t.endOfStream; };
  const auto clean = [](const RuvFileModeTrial& t) { return t.clean != 0; };
  const auto possible = [](const RuvFileModeTrial& t) { return t.problem != RUVFILE_PROBLEM_INVALID_BLOCK; };
  detection.candidates = ModesWhere(trials, clean);
  const uint32_t ending = ModesWhere(trials, cleanWithEnd);
  int32_t mode = OnlyMode(trials, cleanWithEnd);
  if (mode < 0 && ending == 0) {
    mode = OnlyMode(trials, clean);
    if (mode >= 0 && OnlyMode(trials, possible) != mode) mode = -1;
  }
  if (mode >= 0) {
    detection.mode = mode;
    detection.source = RUVFILE_MODE_PARSE;
  } else if (trials[0].clean && trials[0].frames == 0) {
    // No frames: block boundaries do not depend on the mode, so every mode
    // that parses reads the same blocks and decodes to the same output.
    detection.mode = 0;
    detection.source = RUVFILE_MODE_NO_FRAMES;
  } else if (detection.candidates != 0) {
    detection.source = RUVFILE_MODE_AMBIGUOUS;
  }
  return detection;
}

}  // namespace ruvfile
