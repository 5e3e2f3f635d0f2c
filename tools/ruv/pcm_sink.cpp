// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "pcm_sink.h"

#include <fcntl.h>
#include <sndfile.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "interrupt.h"
#include "messages.h"

namespace ruv::cli {
namespace {

// Writes decoded PCM, raw or as WAV, either straight to a descriptor or through a temporary file
// that takes the final name only when complete. OpenPcmSink checks the path, picks DirectSink for
// standard output, FIFOs and devices and FileSink for the rest, and runs Start before handing the
// sink out. Write may then be called repeatedly, followed by Finish to complete the output or
// Abandon to drop it. The permissions held here are shared state: CaptureOutputPermissions sets
// them and OpenPcmSink applies them to new files.
mode_t outputPermissions = 0644;

std::string ErrnoText(int error) { return std::strerror(error); }

// An interrupt arrives here as EINTR and gets its own exit code, not that of an I/O error. The
// count covers earlier completed Write calls; what the failing call got through, and any header,
// is left out.
Status WriteFailure(const std::string& name, uint64_t written, int error) {
  if (error == EINTR) return Status::Fail(ExitCode::kInterrupted, Located(name, std::nullopt, "interrupted"));
  std::string text = "write error after " + std::to_string(written) + " bytes of output: " + ErrnoText(error);
  if (error == ENOSPC) text += "; free some space or write elsewhere";
  if (error == EPIPE) text += "; the program reading the output stopped";
  return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, text));
}

// Writes all of `bytes` to `fd`, retrying short writes and signals other than
// an interrupt. A pipe or device is first waited on (so that Ctrl-C reaches
// every thread) and then written a pipe buffer at a time, which never blocks.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  struct stat info {};
  // If fstat fails the descriptor is treated as a pipe, the careful path that waits before each
  // write.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  while (!bytes.empty()) {
    if (!regular && !WaitUntilReady(fd, Readiness::kWritable)) return EINTR;
    const size_t chunk = regular ? bytes.size() : std::min<size_t>(bytes.size(), PIPE_BUF);
    const ssize_t put = ::write(fd, bytes.data(), chunk);
    if (put < 0) {
      // A signal that did not raise the interrupt flag, or a descriptor that is full after all,
      // only means trying again. Once the flag is up, EAGAIN is turned into EINTR so that
      // WriteFailure reports an interruption.
      if ((errno == EINTR || errno == EAGAIN) && !Interrupted()) continue;
      return errno == EAGAIN ? EINTR : errno;
    }
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return 0;
}

// Stores the lowest byte first, whatever the machine's own order: 8000 is 0x1F40 and goes into
// four bytes as 40 1F 00 00.
void PutLittleEndian(std::array<uint8_t, 44>& header, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes straight to a descriptor: standard output, a pipe or a device. A WAV
// header with unknown sizes goes first; if the descriptor turns out to be a
// regular file, the sizes are filled in at the end.
class DirectSink final : public PcmSink {
 public:
  DirectSink(int fd, bool owned, std::string name, const PcmFormat& format)
      : fd_(fd), owned_(owned), name_(std::move(name)), format_(format) {}
  ~DirectSink() override {
    if (owned_) ::close(fd_);
  }

  Status Start() {
    if (format_.container != Container::kWav) return Status::Ok();
    // The size is not known yet, so WavHeader is given 0xFFFFFFFF, its mark for an unknown length.
    // Readers of a pipe keep this header; Finish can rewrite it only in a regular file.
    const std::array<uint8_t, 44> header = WavHeader(format_, 0xFFFFFFFFu);
    if (const int error = WriteAll(fd_, header)) return WriteFailure(name_, 0, error);
    headerWritten_ = true;
    return Status::Ok();
  }

  Status Write(std::span<const uint8_t> pcm) override {
    if (const int error = WriteAll(fd_, pcm)) return WriteFailure(name_, dataBytes_, error);
    dataBytes_ += pcm.size();
    return Status::Ok();
  }

  Status Finish() override {
    struct stat info {};
    // If fcntl fails it returns -1, which has the O_APPEND bit set, so the header is then left
    // alone as well.
    const bool appending = (::fcntl(fd_, F_GETFL) & O_APPEND) != 0;  // pwrite would append too
    if (headerWritten_ && !appending && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
        dataBytes_ < 0xFFFFFFF0u) {
      const auto data = static_cast<uint32_t>(dataBytes_);
      if (data % 2 == 1) {
        const uint8_t pad = 0;  // RIFF chunks have even sizes
        if (const int error = WriteAll(fd_, {&pad, 1})) return WriteFailure(name_, dataBytes_, error);
      }
      const std::array<uint8_t, 44> header = WavHeader(format_, data);
      // Counts back from the current position rather than assuming 0, since a redirected standard
      // output may already hold other data. With 1001 data bytes, one pad byte and the 44-byte
      // header, a position of 1046 gives 0 and a position of 1146 gives 100.
      const off_t start = ::lseek(fd_, 0, SEEK_CUR) - static_cast<off_t>(dataBytes_ + data % 2 + header.size());
      if (start >= 0 && ::pwrite(fd_, header.data(), header.size(), start) != static_cast<ssize_t>(header.size())) {
        return WriteFailure(name_, dataBytes_, errno);
      }
    }
    if (owned_) {
      // Cleared before close, so that the destructor does not close the same number again, even
      // when close fails.
      owned_ = false;
      if (::close(fd_) != 0) return WriteFailure(name_, dataBytes_, errno);
    }
    return Status::Ok();
  }

  // Bytes already sent cannot be taken back, so there is nothing to undo; the destructor closes an
  // owned descriptor.
  void Abandon() override {}

 private:
  int fd_;
  bool owned_;
  std::string name_;
  PcmFormat format_;
  bool headerWritten_ = false;
  uint64_t dataBytes_ = 0;
};

// A regular file, written under a temporary name in the same folder and
// renamed into place on Finish, so that an existing file is never replaced by
// a partial one.
class FileSink final : public PcmSink {
 public:
  FileSink(std::string path, std::string tempPath, int fd, bool force, const PcmFormat& format)
      : path_(std::move(path)), name_(DisplayName(path_, true)), tempPath_(std::move(tempPath)), fd_(fd),
        force_(force), format_(format) {}
  // A sink dropped without a successful Finish removes its temporary file. After a successful one
  // the descriptor and the name are already cleared, so this does nothing.
  ~FileSink() override { Abandon(); }

  Status Start() {
    if (format_.container != Container::kWav) return Status::Ok();
    sound_ = OpenSoundFile(fd_, SF_FORMAT_WAV);
    if (sound_ == nullptr) {
      return Status::Fail(ExitCode::kIo, Located(name_, std::nullopt,
                                                 std::string("cannot start the WAV file: ") + sf_strerror(nullptr)));
    }
    return Status::Ok();
  }

  Status Write(std::span<const uint8_t> pcm) override {
    // Checked before writing, so the block that would cross the limit already goes to the RF64
    // file: with a limit of 1000 and 900 bytes written, a block of 200 switches first. Raw output
    // has no sound_ and no such limit.
    if (sound_ != nullptr && !rf64_ && written_ + pcm.size() > format_.wavDataLimit) {
      if (Status status = SwitchToRf64(); !status.ok()) return status;
    }
    if (sound_ != nullptr) {
      const auto want = static_cast<sf_count_t>(pcm.size());
      // sf_write_raw takes and returns byte counts and does not convert samples, so the PCM must
      // already have the file's sample layout.
      if (sf_write_raw(sound_, pcm.data(), want) != want) {
        // A short count may come without an errno, and the message would then describe error 0,
        // which is no error; EIO stands in for it.
        const int error = errno != 0 ? errno : EIO;
        return WriteFailure(name_, written_, error);
      }
    } else if (const int error = WriteAll(fd_, pcm)) {
      return WriteFailure(name_, written_, error);
    }
    written_ += pcm.size();
    return Status::Ok();
  }

  Status Finish() override {
    if (sound_ != nullptr) {
      // Closing lets libsndfile write the final sizes into the header, so it must come before
      // fsync and before the file gets its final name.
      const int closed = sf_close(sound_);
      sound_ = nullptr;
      if (closed != 0) return WriteFailure(name_, written_, EIO);
    }
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      return WriteFailure(name_, written_, errno);
    }
    fd_ = -1;
    if (Status status = MoveIntoPlace(); !status.ok()) return status;
    // The temporary name no longer exists; clearing it keeps Abandon, which the destructor calls,
    // from unlinking it.
    tempPath_.clear();
    return Status::Ok();
  }

  // May be called repeatedly, since each resource is cleared once released. sf_close goes first
  // because it can still write to the descriptor.
  void Abandon() override {
    if (sound_ != nullptr) sf_close(sound_);
    sound_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }

 private:
  SNDFILE* OpenSoundFile(int fd, int container) const {
    SF_INFO info{};
    info.samplerate = static_cast<int>(format_.sampleRate);
    info.channels = 1;
    info.format = container | (format_.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    // SF_FALSE leaves the descriptor open after sf_close, so this class stays its owner and can
    // still sync it, read it back or close it.
    return sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  }

  // A WAV file's sizes are 32-bit: past 4 GiB of PCM, the output becomes an
  // RF64 file (the same chunks with 64-bit sizes). The PCM written so far is
  // copied into a second temporary file that starts as RF64; the first goes.
  Status SwitchToRf64() {
    const auto failed = [&] {
      return Status::Fail(ExitCode::kIo,
                          Located(name_, std::nullopt,
                                  "cannot continue the output as RF64 past the 4 GiB a WAV file holds: " +
                                      ErrnoText(errno != 0 ? errno : EIO) + "; decode with --raw instead"));
    };
    // Closing completes the header of the first file, which is read back as a WAV file below.
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (closed != 0) return failed();
    std::string temp = tempPath_;
    // The last six characters are the ones mkostemp filled in earlier; it needs the XXXXXX pattern
    // back to choose a new name.
    temp.replace(temp.size() - 6, 6, "XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed();
    struct stat info {};
    // mkostemp creates files with mode 0600, so the permissions that OpenPcmSink gave the first
    // file are carried over.
    if (::fstat(fd_, &info) == 0) ::fchmod(fd, info.st_mode & 07777);
    SNDFILE* rf64 = OpenSoundFile(fd, SF_FORMAT_RF64);
    SF_INFO wavInfo{};
    ::lseek(fd_, 0, SEEK_SET);
    SNDFILE* wav = sf_open_fd(fd_, SFM_READ, &wavInfo, SF_FALSE);
    bool copied = rf64 != nullptr && wav != nullptr;
    std::vector<uint8_t> chunk(1 << 20);
    while (copied) {
      // Reads only the sample data, not the old header, a chunk of 1 MiB at a time. Both files
      // exist until the copy ends, so the disk needs room for the PCM twice.
      const sf_count_t got = sf_read_raw(wav, chunk.data(), static_cast<sf_count_t>(chunk.size()));
      if (got <= 0) break;
      copied = sf_write_raw(rf64, chunk.data(), got) == got;
    }
    if (wav != nullptr) sf_close(wav);
    ::unlink(tempPath_.c_str());
    ::close(fd_);
    // The members move to the second file even when the copy failed, so that Abandon cleans up
    // that one. written_ is not reset: it counts the PCM of the whole output.
    tempPath_ = temp;
    fd_ = fd;
    sound_ = rf64;
    rf64_ = true;
    return copied ? Status::Ok() : failed();
  }

  Status MoveIntoPlace() {
    if (force_) {
      if (::rename(tempPath_.c_str(), path_.c_str()) == 0) return Status::Ok();
    } else {
      // Without --force a file that appeared meanwhile must survive: link
      // fails where the name exists, unlike rename.
      if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
        return Status::Ok();
      }
      // The kernel or the file system may not support RENAME_NOREPLACE. A hard link also refuses
      // an existing name; the output then has two names until the temporary one is unlinked.
      if ((errno == EINVAL || errno == ENOSYS) && ::link(tempPath_.c_str(), path_.c_str()) == 0) {
        ::unlink(tempPath_.c_str());
        return Status::Ok();
      }
      // errno comes from whichever call ran last: an EEXIST from renameat2 skips the link attempt
      // and arrives here unchanged.
      if (errno == EEXIST) {
        return Status::Fail(ExitCode::kIo, Located(name_, std::nullopt,
                                                   "appeared while the output was being written; "
                                                   "kept it (use --force to replace it)"));
      }
    }
    return Status::Fail(ExitCode::kIo,
                        Located(name_, std::nullopt,
                                "cannot move the finished output into place: " + ErrnoText(errno)));
  }

  // Must stay declared before name_, whose initializer reads this member after the constructor's
  // argument has been moved from.
  std::string path_;
  std::string name_;  // for messages
  std::string tempPath_;
  int fd_;
  bool force_;
  PcmFormat format_;
  SNDFILE* sound_ = nullptr;
  bool rf64_ = false;
  uint64_t written_ = 0;
};

}  // namespace

// The umask can only be read by setting it, so it is 0 for a moment for the whole process. Call
// this before other threads create files and before any sink is opened. A umask of 022 gives 0644,
// and 077 gives 0600.
void CaptureOutputPermissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  outputPermissions = static_cast<mode_t>(0666 & ~mask);
}

std::array<uint8_t, 44> WavHeader(const PcmFormat& format, uint32_t dataBytes) {
  std::array<uint8_t, 44> header{};
  const uint32_t bytesPerSample = format.bitsPerSample / 8;
  // Counts everything after the first 8 bytes, including the pad byte of an odd length: 1001 data
  // bytes give 36 + 1001 + 1 = 1038 in a file of 1046. Lengths too large for the sum saturate
  // instead of wrapping round.
  const uint32_t riffBytes = dataBytes >= 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : 36 + dataBytes + dataBytes % 2;
  std::memcpy(&header[0], "RIFF", 4);
  PutLittleEndian(header, 4, riffBytes, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLittleEndian(header, 16, 16, 4);                                      // fmt chunk size
  PutLittleEndian(header, 20, 1, 2);                                       // integer PCM
  PutLittleEndian(header, 22, 1, 2);                                       // mono
  PutLittleEndian(header, 24, format.sampleRate, 4);
  PutLittleEndian(header, 28, format.sampleRate * bytesPerSample, 4);      // bytes per second
  PutLittleEndian(header, 32, bytesPerSample, 2);                          // bytes per sample frame
  PutLittleEndian(header, 34, format.bitsPerSample, 2);
  std::memcpy(&header[36], "data", 4);
  // For an unknown length the data size is 36 below the RIFF size, so that the two fields still
  // agree with each other.
  PutLittleEndian(header, 40, dataBytes == 0xFFFFFFFFu ? 0xFFFFFFFFu - 36 : dataBytes, 4);
  return header;
}

Status CheckOutputPath(const std::string& path, bool force) {
  if (path == "-") return Status::Ok();
  const std::string name = DisplayName(path, true);
  if (path.empty()) return Status::Fail(ExitCode::kUsage, "the output file name is empty; give one with -o FILE");
  struct stat link {};
  // lstat sees a symbolic link itself, so a link whose target is gone is not mistaken for a free
  // name. Other failures also pass here and show up when the output is opened.
  if (::lstat(path.c_str(), &link) != 0) return Status::Ok();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (S_ISLNK(link.st_mode) && !force) {
      return Status::Fail(ExitCode::kIo, Located(name, std::nullopt,
                                                 "is a symbolic link to a file that does not exist; remove it, "
                                                 "or use --force to replace the link"));
    }
    return Status::Ok();
  }
  if (S_ISDIR(info.st_mode)) {
    return Status::Fail(ExitCode::kIo, Located(name, std::nullopt,
                                               "is a directory; give a file name with -o, or use -d DIR for a batch"));
  }
  if (S_ISREG(info.st_mode) && !force) {
    return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, "exists; use --force to replace it"));
  }
  // FIFOs and devices pass without --force, since writing to them replaces no file.
  return Status::Ok();
}

Status CheckOutputIsNotInput(const std::string& output, const FileId& input, const std::string& inputName) {
  struct stat info {};
  // For standard output the descriptor itself is examined, which catches a shell redirection onto
  // the input. Device and inode are compared instead of names, so links are seen through; an
  // output that does not exist yet cannot be the input.
  const int found = output == "-" ? ::fstat(STDOUT_FILENO, &info) : ::stat(output.c_str(), &info);
  if (found != 0 || !S_ISREG(info.st_mode) || FileId{info.st_dev, info.st_ino} != input) return Status::Ok();
  return Status::Fail(ExitCode::kUsage,
                      Located(DisplayName(output, true), std::nullopt,
                              "is the input " + inputName +
                                  " itself (the same file, by another name or link); writing it would destroy "
                                  "the input: choose another output"));
}

namespace {

// The temporary file beside `target`: ".NAME.ruv-XXXXXX", with NAME cut so
// that the whole stays within the folder's longest file name.
std::string TemporaryPathFor(const std::filesystem::path& target, const std::filesystem::path& folder) {
  const std::string suffix = ".ruv-XXXXXX";
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 when it fails or knows no limit.
  if (longest <= 0) longest = NAME_MAX;
  std::string name = target.filename().string();
  // With a limit of 255, the leading dot and the 11 characters of the suffix leave 243 for the
  // name; a name of 250 characters is cut to that.
  const size_t room = static_cast<size_t>(longest) - 1 - suffix.size();
  if (name.size() > room) name.resize(room);
  return (folder / ("." + name + suffix)).string();
}

// Opens a FIFO or device for writing without waiting in open() for a reader,
// where no signal could reach the thread: a FIFO is tried again until one comes.
int OpenDirectOutput(const std::string& path) {
  for (;;) {
    // Without O_NONBLOCK this would block on a FIFO that has no reader; with it, open fails at
    // once with ENXIO. The flag is taken off again once the descriptor is open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (!PauseUnlessInterrupted(50)) {
      // Set by hand so that the caller can tell an interruption from a failed open.
      errno = EINTR;
      return -1;
    }
  }
}

}  // namespace

Result<std::unique_ptr<PcmSink>> OpenPcmSink(const std::string& path, const PcmFormat& format, bool force) {
  if (Status status = CheckOutputPath(path, force); !status.ok()) return status;
  const std::string name = DisplayName(path, true);

  struct stat info {};
  const bool exists = path != "-" && ::stat(path.c_str(), &info) == 0;
  if (path == "-" || (exists && !S_ISREG(info.st_mode))) {
    int fd = STDOUT_FILENO;
    if (path != "-") {
      fd = OpenDirectOutput(path);
      if (fd < 0 && errno == EINTR) return Status::Fail(ExitCode::kInterrupted, Located(name, std::nullopt, "interrupted"));
      if (fd < 0) {
        return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, "cannot open for writing: " + ErrnoText(errno)));
      }
    }
    // Standard output is not owned, so neither Finish nor the destructor closes it.
    auto sink = std::make_unique<DirectSink>(fd, path != "-", name, format);
    if (Status status = sink->Start(); !status.ok()) return status;
    return std::unique_ptr<PcmSink>(std::move(sink));
  }

  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Placed in the target's own folder because a rename works only within one file system.
  std::string temp = TemporaryPathFor(target, folder);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    std::string text = "cannot create a file in " + DisplayName(folder.string()) + ": " + ErrnoText(error);
    text += error == ENOENT ? "; create the folder first" : "; choose another output with -o or -d";
    return Status::Fail(ExitCode::kIo, Located(name, std::nullopt, text));
  }
  // A replaced file keeps its permissions; a new one gets 0666 less the umask.
  const bool replacing = exists && S_ISREG(info.st_mode);
  ::fchmod(fd, replacing ? static_cast<mode_t>(info.st_mode & 07777) : outputPermissions);
  // From here the sink owns the descriptor and the temporary file, so a failed Start removes both
  // through its destructor.
  auto sink = std::make_unique<FileSink>(path, temp, fd, force, format);
  if (Status status = sink->Start(); !status.ok()) return status;
  return std::unique_ptr<PcmSink>(std::move(sink));
}

}  // namespace ruv::cli
