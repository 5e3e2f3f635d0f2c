// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Speech input for encode and compare: the encoder's SpeechReader over the
// tool's own ByteInput, so that every wait for input gives way to Ctrl-C.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "byte_input.h"
#include "ruv_encoder/audio_input.h"
#include "status.h"

namespace ruv::cli {

struct SpeechInput {
  std::unique_ptr<encoder::SpeechReader> reader;
  FileId id;  // the file read, to keep the output from overwriting it
};

// Opens `path` ("-" for standard input) as speech. `headerlessHint` is
// added to the message when the input is in no audio format: how this
// command takes headerless PCM.
[[nodiscard]] Result<SpeechInput> OpenSpeechInput(const std::string& path, const encoder::AudioInputOptions& options,
                                                  std::string_view headerlessHint);

// The exit code for an encoder status.
[[nodiscard]] ExitCode ExitCodeFor(const encoder::Status& status);

}  // namespace ruv::cli
