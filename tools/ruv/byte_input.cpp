// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "byte_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interrupt.h"
#include "messages.h"

namespace ruv::cli {
namespace {

// Opens a file or standard input and hands its bytes on through one read loop that an interrupt
// can end. Open settles whether the descriptor is owned and whether it is a regular file; ReadInto
// does the actual read, and ReadMore and ReadAll build on it, so the end flag and byte count are
// kept there and reset by SeekTo. Pipes and devices are waited for before a read, while regular
// files are read directly. Failures come back as a Status that names the input.
Status OpenFailure(const std::string& name, int error) {
  std::string text = std::strerror(error);
  if (error == ENOENT) text += "; check the file name";
  if (error == EACCES) text += "; check the file's permissions";
  return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, "cannot open: " + text));
}

}  // namespace

// Any stat failure gives an empty result, a folder that may not be searched as well as a missing
// file, so an empty result alone does not prove that the path is free.
std::optional<FileId> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

std::optional<FileId> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

Result<ByteInput> ByteInput::Open(const std::string& path, const std::string& what) {
  const std::string name = DisplayName(path);
  int fd = STDIN_FILENO;
  const bool owned = path != "-";
  if (!owned && ::isatty(fd)) {
    return Status::Fail(ExitCode::kUsage, Located(name, std::nullopt,
                                                  "will not read " + what + " from a terminal; pipe one in "
                                                  "or name the file"));
  }
  if (owned) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer where no
    // signal can reach the thread; reads wait in poll instead.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return OpenFailure(name, errno);
  }
  // From here the ByteInput owns an opened descriptor, so the error returns below close it through
  // the destructor, while standard input stays open.
  ByteInput input(fd, name, owned);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return OpenFailure(name, errno);
  if (S_ISDIR(info.st_mode)) {
    return Status::Fail(ExitCode::kIo,
                        Located(name, std::nullopt, "is a directory, not a file; give the files inside it"));
  }
  input.regular_ = S_ISREG(info.st_mode);
  input.id_ = {info.st_dev, info.st_ino};
  return input;
}

ByteInput::ByteInput(ByteInput&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), owned_(other.owned_), eof_(other.eof_),
      regular_(other.regular_), id_(other.id_), bytesRead_(other.bytesRead_) {
  // The descriptor now belongs to the new object; without this the moved-from one would close it
  // too.
  other.owned_ = false;
  other.fd_ = -1;
}

ByteInput::~ByteInput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Status ByteInput::ReadInto(std::span<uint8_t> into, size_t& got) {
  got = 0;
  // An empty span must stop here: a read of zero bytes would return 0 and be taken for the end of
  // the input.
  if (eof_ || into.empty()) return Status::Ok();
  for (;;) {
    if (!regular_ && !WaitUntilReady(fd_, Readiness::kReadable)) {
      return Status::Fail(ExitCode::kInterrupted, Located(name_, bytesRead_, "interrupted"));
    }
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) {
      got = static_cast<size_t>(n);
      bytesRead_ += got;
      if (n == 0) eof_ = true;
      return Status::Ok();
    }
    const int error = errno;
    // The descriptor is non-blocking, so a read can still find nothing after the wait (EAGAIN).
    // That and a signal other than an interrupt just start the loop again.
    if ((error == EINTR || error == EAGAIN) && !Interrupted()) continue;
    if (error == EINTR || error == EAGAIN) {
      return Status::Fail(ExitCode::kInterrupted, Located(name_, bytesRead_, "interrupted"));
    }
    return Status::Fail(ExitCode::kIo,
                        Located(name_, bytesRead_, std::string("read error: ") + std::strerror(error) +
                                                       "; check the file or the device it is on"));
  }
}

Status ByteInput::ReadMore(std::vector<uint8_t>& buffer, size_t chunk) {
  if (eof_) return Status::Ok();
  const size_t before = buffer.size();
  // Grows the buffer for the largest read, then cuts it to what came: with 100 bytes held, a chunk
  // of 65536 and 4096 read, it goes to 65636 and back to 4196. On failure `got` is 0, so the
  // earlier content is left as it was.
  buffer.resize(before + chunk);
  size_t got = 0;
  Status status = ReadInto(std::span<uint8_t>(buffer).subspan(before), got);
  buffer.resize(before + got);
  return status;
}

Status ByteInput::ReadAll(std::vector<uint8_t>& buffer) {
  while (!eof_) {
    if (Status status = ReadMore(buffer); !status.ok()) return status;
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, Located(name_, bytesRead_, "interrupted"));
  }
  return Status::Ok();
}

std::optional<uint64_t> ByteInput::SeekableSize() const {
  struct stat info {};
  if (!regular_ || ::fstat(fd_, &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool ByteInput::SeekTo(uint64_t offset) {
  // lseek accepts an offset past the end of the file; the next read then returns 0 and sets the
  // end flag again.
  if (!regular_ || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) return false;
  eof_ = false;
  bytesRead_ = offset;
  return true;
}

}  // namespace ruv::cli
