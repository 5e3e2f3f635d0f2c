// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The wording of what the tool tells users: every message names the file, the
// byte offset it concerns, and what to do about it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruvfile.h"

namespace ruv::cli {

// A file name made safe to print on a terminal and valid as UTF-8 (so in
// JSON too): control characters (C0, DEL, C1) and bytes that are not part of
// valid UTF-8 are written as \xHH, a backslash as \\, everything else as it
// is, so that the name can be recovered.
[[nodiscard]] std::string EscapeName(std::string_view name);

// The escaped name; "-" stands for standard input or output.
[[nodiscard]] std::string DisplayName(std::string_view path, bool isOutput = false);

// "FILE: byte N: TEXT", or "FILE: TEXT" without an offset.
[[nodiscard]] std::string Located(std::string_view file, std::optional<uint64_t> offset, std::string_view text);

[[nodiscard]] std::string Hex8(uint32_t value);

// Why the header at the start of a file is refused, with the offset of the
// offending field; `start` holds the file's first bytes (all of them if fewer
// than 19). Empty text when the header is sound.
struct HeaderMessage {
  uint64_t offset;
  std::string text;
};
[[nodiscard]] HeaderMessage DescribeHeaderProblem(std::span<const uint8_t> start);
// Whether ruvfile refused the stream for its header (RUVFILE_ERR_*), which
// DescribeHeaderProblem words.
[[nodiscard]] bool IsHeaderRefusal(int32_t status);

// A problem of a stream's walk (RUVFILE_PROBLEM_*), where it is, the bytes
// it concerns and its code (an invalid block's byte, the frames a cut block
// announces).
struct StreamProblem {
  int32_t kind = RUVFILE_PROBLEM_NONE;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  uint32_t code = 0;
};
[[nodiscard]] StreamProblem ProblemOf(const RuvFileInfo& info);
// Whether a problem loses coded speech (rather than just being untidy).
[[nodiscard]] bool LosesSpeech(int32_t kind);

// A stream problem as a sentence (without the file and offset).
[[nodiscard]] std::string DescribeProblem(const StreamProblem& problem);

// "from the header tag", "given with --mode", ... (RUVFILE_MODE_*)
[[nodiscard]] std::string DescribeModeSource(int32_t source);

// How one trial of a mode ended: "reads the stream to its end-of-stream block", ...
[[nodiscard]] std::string DescribeTrial(const RuvFileModeTrial& trial);

// For a stream damaged in the mode given or tagged, which detection.otherMode
// alone reads cleanly: "the header tag says coding mode 0, but only coding mode 1 reads ...".
[[nodiscard]] std::string DescribeWrongMode(const RuvFileDetection& detection);

// The message for a stream whose coding mode could not be settled (every mode's trial).
[[nodiscard]] std::string DescribeUndecidedMode(const RuvFileDetection& detection);

}  // namespace ruv::cli
