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

Status OpenFailure(const std::string& name, int error) {
  std::string text = std::strerror(error);
  if (error == ENOENT) text += "; check the file name";
  if (error == EACCES) text += "; check the file's permissions";
  return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, "cannot open: " + text));
}

}  // namespace

Result<ByteInput> ByteInput::Open(const std::string& path) {
  const std::string name = DisplayName(path);
  int fd = STDIN_FILENO;
  const bool owned = path != "-";
  if (!owned && ::isatty(fd)) {
    return Status::Fail(ExitCode::kUsage, Located(name, std::nullopt,
                                                  "will not read a stream from a terminal; pipe one in "
                                                  "(ruv decode - < talk.ruv) or name the file"));
  }
  if (owned) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenFailure(name, errno);
  }
  ByteInput input(fd, name, owned);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return OpenFailure(name, errno);
  if (S_ISDIR(info.st_mode)) {
    return Status::Fail(ExitCode::kIo,
                        Located(name, std::nullopt, "is a directory, not a stream file; give the files inside it"));
  }
  return input;
}

ByteInput::ByteInput(ByteInput&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), owned_(other.owned_), eof_(other.eof_),
      bytesRead_(other.bytesRead_) {
  other.owned_ = false;
  other.fd_ = -1;
}

ByteInput::~ByteInput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Status ByteInput::ReadMore(std::vector<uint8_t>& buffer, size_t chunk) {
  if (eof_) return Status::Ok();
  const size_t before = buffer.size();
  buffer.resize(before + chunk);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data() + before, chunk);
    if (got >= 0) {
      buffer.resize(before + static_cast<size_t>(got));
      bytesRead_ += static_cast<uint64_t>(got);
      if (got == 0) eof_ = true;
      return Status::Ok();
    }
    const int error = errno;
    if (error == EINTR && !Interrupted()) continue;
    buffer.resize(before);
    if (error == EINTR) return Status::Fail(ExitCode::kInterrupted, Located(name_, bytesRead_, "interrupted"));
    return Status::Fail(ExitCode::kIo,
                        Located(name_, bytesRead_, std::string("read error: ") + std::strerror(error) +
                                                       "; check the file or the device it is on"));
  }
}

Status ByteInput::ReadAll(std::vector<uint8_t>& buffer) {
  while (!eof_) {
    if (Status status = ReadMore(buffer); !status.ok()) return status;
    if (Interrupted()) return Status::Fail(ExitCode::kInterrupted, Located(name_, bytesRead_, "interrupted"));
  }
  return Status::Ok();
}

}  // namespace ruv::cli
