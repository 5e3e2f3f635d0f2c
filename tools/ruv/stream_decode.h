// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Decoding one stream to one output through ruvfile: it checks the header,
// settles the coding mode and frames the blocks; the tool reads the input,
// writes block after block to the output as they decode (so that a pipe
// plays while it arrives), and words what went wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcm_sink.h"
#include "ruv.h"
#include "ruvfile.h"
#include "status.h"

namespace ruv::cli {

// Registers the tool as a user of the decoder library for its lifetime, so
// that ruvfile opens and closes files on the decoding threads without
// touching the library's user count (RUVFILE_OPEN_HOOKED_BY_HOST). Hold one
// in the main thread around all decoding threads.
class LibraryUse {
 public:
  LibraryUse() { RuvDecodeHook(); }
  ~LibraryUse() { static_cast<void>(RuvDecodeUnhook()); }
  LibraryUse(const LibraryUse&) = delete;
  LibraryUse& operator=(const LibraryUse&) = delete;
};

struct OutputSettings {
  uint32_t sampleRate = 8000;  // 8000, 11025 or 22050
  uint32_t bitsPerSample = 16; // 16 or 8
  bool enhance = false;        // the listener's postfilter at 8000 Hz, then the rate and width
};

struct DecodeSettings {
  OutputSettings output;
  Container container = Container::kWav;
  bool keepSilent = false;             // decode silent blocks' frames instead of writing silence
  std::optional<uint32_t> codingMode;  // --mode; else the header tag, else detected
  bool force = false;                  // replace an existing output file
};

struct DecodeSummary {
  uint32_t codingMode = 0;
  int32_t modeSource = RUVFILE_MODE_NONE;  // RUVFILE_MODE_*
  uint64_t blocks = 0;           // blocks decoded, the end-of-stream block included
  uint64_t frames = 0;           // frames decoded
  uint64_t silentReplaced = 0;   // silent blocks written as silence
  uint64_t durationMs = 0;       // playing time of the output
  uint64_t pcmBytes = 0;         // PCM bytes written
};

struct DecodeOutcome {
  // Failure, or kBadInput when the stream was damaged but its sound part was
  // still written.
  Status status;
  std::vector<std::string> warnings;  // problems that lost no speech, or how damage was handled
  DecodeSummary summary;
};

// Decodes `input` ("-": standard input) to `output` ("-": standard output).
[[nodiscard]] DecodeOutcome DecodeStream(const std::string& input, const std::string& output,
                                         const DecodeSettings& settings);

}  // namespace ruv::cli
