// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Reading a stream file or standard input, chunk by chunk, so that a pipe can
// be decoded while it is still being written. Every wait for input gives way
// to Ctrl-C, a FIFO without a writer included.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "status.h"

namespace ruv::cli {

// A file's identity: the same device and inode are the same file, whatever
// the names, links or symbolic links leading to it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

class ByteInput {
 public:
  // Opens `path` ("-" for standard input); refuses directories and terminals.
  // `what` names what is read, for the terminal's refusal ("a stream").
  [[nodiscard]] static Result<ByteInput> Open(const std::string& path, const std::string& what = "a stream");

  ByteInput(ByteInput&& other) noexcept;
  ByteInput& operator=(ByteInput&&) = delete;
  ByteInput(const ByteInput&) = delete;
  ~ByteInput();

  // Appends up to `chunk` bytes to `buffer`; sets eof() when the input ends.
  [[nodiscard]] Status ReadMore(std::vector<uint8_t>& buffer, size_t chunk = 64 * 1024);
  // Reads up to `into.size()` bytes, waiting for at least one; `got` 0 at the end.
  [[nodiscard]] Status ReadInto(std::span<uint8_t> into, size_t& got);
  // Appends everything up to the end of the input.
  [[nodiscard]] Status ReadAll(std::vector<uint8_t>& buffer);

  // The size of a regular file; empty for pipes and devices.
  [[nodiscard]] std::optional<uint64_t> SeekableSize() const;
  // Moves a regular file's read position (and clears eof()); false otherwise.
  [[nodiscard]] bool SeekTo(uint64_t offset);

  bool eof() const { return eof_; }
  uint64_t bytesRead() const { return bytesRead_; }
  const std::string& name() const { return name_; }  // for messages
  const FileId& id() const { return id_; }

 private:
  ByteInput(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}

  int fd_ = -1;
  std::string name_;
  bool owned_ = false;
  bool eof_ = false;
  bool regular_ = false;
  FileId id_;
  uint64_t bytesRead_ = 0;
};

// The identity of the file at `path` (following symbolic links), if it exists.
[[nodiscard]] std::optional<FileId> IdentityOf(const std::string& path);
// The identity of what descriptor `fd` is open on.
[[nodiscard]] std::optional<FileId> IdentityOfDescriptor(int fd);

}  // namespace ruv::cli
