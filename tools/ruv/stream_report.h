// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// What `ruv info` reports about one stream: ruvfile's scan of it (the header,
// the coding mode and every mode's trial, the blocks by kind, the problem),
// in the tool's words and as JSON. The Python package's ruv.info gives the
// same JSON from the same code.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "ruvfile.h"

namespace ruv::cli {

struct StreamReport {
  std::string name;       // escaped for the terminal and JSON
  uint64_t bytes = 0;     // the file's size; from a pipe, the bytes read
  std::string error;      // a reason the stream could not be read at all
  std::optional<uint64_t> errorOffset;
  ExitCode code = ExitCode::kOk;
  bool headerRead = false;  // the header's fields are worth showing
  bool headerOk = false;
  uint32_t sampleRate = 0;
  uint32_t version = 0;
  std::array<uint32_t, 7> extra{};
  bool tagged = false;
  bool settled = false;     // a coding mode: what follows is filled
  RuvFileInfo info{};       // ruvfile's scan (detection filled once the header is sound)
  std::string modeHint;     // when the mode given or tagged looks wrong
  std::vector<RuvFileBlock> blockList;  // the blocks that parsed completely, with --blocks
};

// ruvfile's options for a scan: every mode walked, nothing decoded, and with
// no block list asked for, no table (constant memory for endless input).
[[nodiscard]] RuvFileOptions ScanOptions(int32_t givenMode, bool withBlocks);

// The report of a stream named `name`, of `bytes` bytes (a file's size, or
// what came from a pipe), where `start` holds the first (up to 19): ruvfile
// opened it as `file` (scanned to its end), or refused it with `status` and
// `error` (a header that is not a stream's, an unreadable mode). Read
// failures are the caller's to word.
[[nodiscard]] StreamReport MakeReport(const std::string& name, uint64_t bytes, std::span<const uint8_t> start,
                                      int32_t status, const RuvFileError& error, RuvFile* file, bool withBlocks);

// Playing time of the blocks that parsed completely, bit rate over them and
// their frames' average bits.
[[nodiscard]] double BitRate(const StreamReport& r);
[[nodiscard]] double AverageFrameBits(const StreamReport& r);
// "eight_frames", "counted", "silent", "frameless", "end_of_stream".
[[nodiscard]] const char* KindName(uint32_t blockType);
// The coding mode's source as JSON names it: "given", "header_tag", "parse", "no_frames", "undecided".
[[nodiscard]] const char* SourceName(int32_t source);
// Whether every mode's trial is worth showing: the mode was not given or tagged.
[[nodiscard]] bool ShowsTrials(const StreamReport& r);

[[nodiscard]] nlohmann::json ToJson(const StreamReport& r, bool withBlocks);

}  // namespace ruv::cli
