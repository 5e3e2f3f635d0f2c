// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "mode_detection.h"

namespace ruvfile {
namespace {

// The only mode for which `fits` holds, or -1 when none or several do.
template <typename Predicate>
int32_t OnlyMode(const ModeTrials& trials, Predicate fits) {
  int32_t found = -1;
  for (int32_t mode = 0; mode < int32_t{RUV_CODING_MODES}; ++mode) {
    if (!fits(trials[mode])) continue;
    if (found >= 0) return -1;
    found = mode;
  }
  return found;
}

template <typename Predicate>
uint32_t ModesWhere(const ModeTrials& trials, Predicate fits) {
  uint32_t modes = 0;
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) modes |= fits(trials[mode]) ? 1u << mode : 0u;
  return modes;
}

bool Clean(const RuvFileModeTrial& t) { return t.clean != 0; }
bool CleanToTheEnd(const RuvFileModeTrial& t) { return t.clean && t.endOfStream; }
// Read cleanly to an end-of-stream block through blocks that encoders write.
bool RegularToTheEnd(const RuvFileModeTrial& t) { return CleanToTheEnd(t) && t.irregularBlocks == 0; }

// The mode that parsing settles on, or -1.
int32_t ParsedMode(const ModeTrials& trials) {
  // A clean parse that ends in an end-of-stream block is strong evidence: a
  // wrong mode would have to walk its random bits onto that very byte. One
  // that just stops with the data is weak: a wrong mode stops on the last
  // byte about as often as the right one does on a stream cut at a block
  // boundary. So it counts only when every other mode meets an invalid code
  // word, which no correct walk can.
  const auto possible = [](const RuvFileModeTrial& t) { return t.problem != RUVFILE_PROBLEM_INVALID_BLOCK; };
  int32_t mode = OnlyMode(trials, CleanToTheEnd);
  // A wrong mode does walk onto the end-of-stream block now and then (a long
  // stream gives it many tries, through frameless blocks), but hardly ever
  // without an irregular block on the way: of several that read to the end,
  // the one whose every block is regular.
  if (mode < 0) mode = OnlyMode(trials, RegularToTheEnd);
  if (mode < 0 && ModesWhere(trials, CleanToTheEnd) == 0) {
    mode = OnlyMode(trials, Clean);
    if (mode >= 0 && OnlyMode(trials, possible) != mode) mode = -1;
  }
  if (mode < 0) return -1;
  // The margin: a wrong mode's walk through the bits of frames meets, in most
  // blocks, a frameless type (a third of all code words) or set bits where
  // encoders write zeros (a block's padding, a silent block's skipped bits).
  // A walk that holds such a block is no proof of its mode.
  if (trials[mode].irregularBlocks > 0) return -1;
  // And every other mode must have shown itself wrong: by an irregular
  // block, an invalid code word, or by running into the end of the data in a
  // counted block longer than eight frames (which encoders write only for the
  // last few frames). One that merely ran into damage otherwise could be the
  // stream's own mode with bytes lost.
  const auto disproved = [](const RuvFileModeTrial& t) {
    return t.irregularBlocks > 0 || t.problem == RUVFILE_PROBLEM_INVALID_BLOCK ||
           (t.problem == RUVFILE_PROBLEM_TRUNCATED_BLOCK && t.problemCode > RUV_FRAMES_PER_BLOCK);
  };
  for (int32_t other = 0; other < int32_t{RUV_CODING_MODES}; ++other) {
    if (other != mode && !disproved(trials[other])) return -1;
  }
  return mode;
}

// For a mode given or tagged that does not read the stream cleanly to its
// end: the one other mode that does, with no irregular block; else -1.
int32_t OtherCleanMode(const ModeTrials& trials, int32_t chosen) {
  const int32_t other = OnlyMode(trials, RegularToTheEnd);
  return other == chosen ? -1 : other;
}

}  // namespace

RuvFileDetection DecideMode(const StreamHeader& header, int32_t given, const ModeTrials* trials) {
  RuvFileDetection detection{};
  detection.mode = -1;
  detection.source = RUVFILE_MODE_NONE;
  detection.otherMode = -1;
  for (RuvFileModeTrial& trial : detection.trials) trial.problemOffset = RUVFILE_NO_OFFSET;
  if (trials != nullptr) {
    detection.tried = 1;
    for (uint32_t m = 0; m < RUV_CODING_MODES; ++m) detection.trials[m] = (*trials)[m];
    detection.candidates = ModesWhere(*trials, Clean);
  }
  const int32_t tagged = TaggedMode(header);
  if (given >= 0 || tagged >= 0) {
    detection.mode = given >= 0 ? given : tagged;
    detection.source = given >= 0 ? RUVFILE_MODE_GIVEN : RUVFILE_MODE_TAG;
    if (trials != nullptr) detection.otherMode = OtherCleanMode(*trials, detection.mode);
    return detection;
  }
  if (trials == nullptr) return detection;
  const ModeTrials& t = *trials;
  if (const int32_t mode = ParsedMode(t); mode >= 0) {
    detection.mode = mode;
    detection.source = RUVFILE_MODE_PARSE;
  } else if (t[0].clean && t[0].frames == 0) {
    // No frames: block boundaries do not depend on the mode, so every mode
    // that parses reads the same blocks and decodes to the same output.
    detection.mode = 0;
    detection.source = RUVFILE_MODE_NO_FRAMES;
  } else if (detection.candidates != 0) {
    detection.source = RUVFILE_MODE_AMBIGUOUS;
  }
  return detection;
}

RuvFileDetection DetectMode(Bytes stream, int32_t given, bool everyMode) {
  const StreamHeader header = ReadStreamHeader(stream);
  if (!everyMode && (given >= 0 || TaggedMode(header) >= 0)) return DecideMode(header, given, nullptr);
  ModeTrials trials{};
  for (uint32_t mode = 0; mode < RUV_CODING_MODES; ++mode) trials[mode] = WalkWhole(stream, mode).trial();
  return DecideMode(header, given, &trials);
}

}  // namespace ruvfile
