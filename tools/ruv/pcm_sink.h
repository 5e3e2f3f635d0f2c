// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Where decoded PCM goes: a WAV (through libsndfile) or raw file that only
// appears under its name once it is complete, or a pipe or device written as
// the blocks come.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "byte_input.h"
#include "status.h"

namespace ruv::cli {

enum class Container { kWav, kRaw };

inline constexpr uint64_t kWavDataLimit = 0xFFFFFFFFu - 44;

struct PcmFormat {
  Container container = Container::kWav;
  uint32_t sampleRate = 8000;
  uint32_t bitsPerSample = 16;  // 16: signed little-endian; 8: unsigned
  // PCM bytes past which a WAV file becomes RF64: what the 32-bit sizes of a
  // WAV file hold, less its header (smaller only in tests).
  uint64_t wavDataLimit = kWavDataLimit;
};

class PcmSink {
 public:
  virtual ~PcmSink() = default;
  [[nodiscard]] virtual Status Write(std::span<const uint8_t> pcm) = 0;
  // Completes the output: a file is moved to its name only now.
  [[nodiscard]] virtual Status Finish() = 0;
  // Removes what was written to a file; a pipe cannot take back its bytes.
  virtual void Abandon() = 0;
};

// Mode bits for new output files: 0666 less the process's umask. Call once
// before threads start, since reading the umask briefly changes it.
void CaptureOutputPermissions();

// Opens the output `path` ("-" for standard output). A regular file is written
// to a temporary file beside it and renamed on Finish; an existing file is
// refused unless `force`. Pipes, terminals and devices are written directly.
[[nodiscard]] Result<std::unique_ptr<PcmSink>> OpenPcmSink(const std::string& path, const PcmFormat& format,
                                                           bool force);

// Checks, before any work, that `path` could be written: refuses an empty
// name, a directory, and an existing regular file or a dangling symbolic link
// without `force`.
[[nodiscard]] Status CheckOutputPath(const std::string& path, bool force);

// Refuses an output ("-": standard output) that is the input file itself, by
// whatever name, hard link or symbolic link, with or without --force.
[[nodiscard]] Status CheckOutputIsNotInput(const std::string& output, const FileId& input,
                                           const std::string& inputName);

// The 44-byte header of a WAV file of `dataBytes` bytes of PCM; 0xFFFFFFFF
// stands for a stream of unknown length, as players read it from a pipe.
[[nodiscard]] std::array<uint8_t, 44> WavHeader(const PcmFormat& format, uint32_t dataBytes);

}  // namespace ruv::cli
