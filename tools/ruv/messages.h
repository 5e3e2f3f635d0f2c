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

#include "ruv_stream/stream_reader.h"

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
// than 19).
struct HeaderMessage {
  uint64_t offset;
  std::string text;
};
[[nodiscard]] HeaderMessage DescribeHeaderProblem(std::span<const uint8_t> start);

// A stream problem as a sentence (without the file and offset).
[[nodiscard]] std::string DescribeProblem(const stream::StreamProblem& problem);

// "from the header tag", "given with --mode", ...
[[nodiscard]] std::string DescribeModeSource(stream::ModeSource source);

// How one trial of a mode ended: "parses to the end-of-stream block", ...
[[nodiscard]] std::string DescribeTrial(const stream::ModeTrial& trial);

// For a stream damaged in the mode given or tagged: the only other mode that
// reads it cleanly to an end-of-stream block, if one does (`trials` from
// LayoutWalkers of all three modes).
[[nodiscard]] std::optional<uint32_t> OtherCleanMode(const std::array<stream::ModeTrial, 3>& trials,
                                                     uint32_t chosen);
// "the header tag says coding mode 0, but only coding mode 1 reads ...".
[[nodiscard]] std::string DescribeWrongMode(const stream::ModeDetection& detection, uint32_t readsCleanly);

// The message for a stream whose coding mode could not be settled.
[[nodiscard]] std::string DescribeUndecidedMode(const stream::ModeDetection& detection);

}  // namespace ruv::cli
