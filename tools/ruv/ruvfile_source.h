// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// A stream file or standard input as ruvfile's read callbacks: ruvfile frames
// the stream and finds its coding mode, the tool reads the bytes. Reads wait
// as ByteInput's do, giving way to a signal; a failed read keeps the tool's
// own status (interrupted, an I/O error, a limit), which ruvfile passes up as
// RUVFILE_ERR_READ. The first bytes are kept for messages about the header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "byte_input.h"
#include "ruvfile.h"
#include "status.h"

namespace ruv::cli {

class RuvFileSource {
 public:
  explicit RuvFileSource(ByteInput& input) : input_(input) {}
  RuvFileSource(const RuvFileSource&) = delete;
  RuvFileSource& operator=(const RuvFileSource&) = delete;

  // A seek callback only where the input can go back: a regular file.
  [[nodiscard]] RuvFileCallbacks Callbacks();

  // Reads past `bytes` fail with `status` until Unlimit().
  void Limit(uint64_t bytes, Status status);
  void Unlimit() { limit_.reset(); }

  // Why the last read failed, if one did.
  const std::optional<Status>& failure() const { return failure_; }
  // The stream's first bytes, up to its 19-byte header.
  const std::vector<uint8_t>& start() const { return start_; }
  uint64_t bytesRead() const { return bytesRead_; }
  ByteInput& input() { return input_; }

 private:
  static int64_t Read(void* user, void* buffer, size_t bytes);
  static int32_t Seek(void* user, uint64_t offset);

  ByteInput& input_;
  std::optional<Status> failure_;
  std::optional<std::pair<uint64_t, Status>> limit_;
  std::vector<uint8_t> start_;
  uint64_t bytesRead_ = 0;  // the most read from the start, seeks aside
  uint64_t position_ = 0;
};

// A ruvfile error as the tool says it: "NAME: byte N: TEXT".
[[nodiscard]] std::string RuvFileMessage(const std::string& name, const RuvFileError& error);

// Why ruvfile refused to open the stream whose first bytes are `start`, as
// the tool says it: a refused header in the words of every command
// (DescribeHeaderProblem), anything else in ruvfile's.
[[nodiscard]] std::string OpenRefusalMessage(const std::string& name, std::span<const uint8_t> start, int32_t status,
                                             const RuvFileError& error);

}  // namespace ruv::cli
