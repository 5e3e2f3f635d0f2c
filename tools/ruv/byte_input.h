// Reading a stream file or standard input, chunk by chunk, so that a pipe can
// be decoded while it is still being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "status.h"

namespace ruv::cli {

class ByteInput {
 public:
  // Opens `path` ("-" for standard input); refuses directories and other
  // things that are not files or pipes.
  [[nodiscard]] static Result<ByteInput> Open(const std::string& path);

  ByteInput(ByteInput&& other) noexcept;
  ByteInput& operator=(ByteInput&&) = delete;
  ByteInput(const ByteInput&) = delete;
  ~ByteInput();

  // Appends up to `chunk` bytes to `buffer`; sets eof() when the input ends.
  [[nodiscard]] Status ReadMore(std::vector<uint8_t>& buffer, size_t chunk = 64 * 1024);
  // Appends everything up to the end of the input.
  [[nodiscard]] Status ReadAll(std::vector<uint8_t>& buffer);

  bool eof() const { return eof_; }
  const std::string& name() const { return name_; }  // for messages

 private:
  ByteInput(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}

  int fd_ = -1;
  std::string name_;
  bool owned_ = false;
  bool eof_ = false;
  uint64_t bytesRead_ = 0;
};

}  // namespace ruv::cli
