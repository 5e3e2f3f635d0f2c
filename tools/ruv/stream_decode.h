// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Decoding one stream to one output: header check, coding mode, then block by
// block from the input to the output, so that a pipe plays while it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_decoder.h"
#include "pcm_sink.h"
#include "ruv_stream/stream_reader.h"
#include "status.h"

namespace ruv::cli {

struct DecodeSettings {
  OutputSettings output;
  Container container = Container::kWav;
  bool keepSilent = false;             // decode silent blocks' frames instead of writing silence
  std::optional<uint32_t> codingMode;  // --mode; else the header tag, else detected
  bool force = false;                  // replace an existing output file
};

struct DecodeSummary {
  uint32_t codingMode = 0;
  stream::ModeSource modeSource = stream::ModeSource::kUndecided;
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
