// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Decoding an encoded stream through the library's C interface, as a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruv_encoder/encoder.h"

namespace ruv::encoder::testing {

// Decodes every block of `stream` at 8000 Hz, 16-bit; the block boundaries are
// the encoder's. Nothing when a call fails or the stream does not end with the
// end-of-stream block.
std::optional<std::vector<int16_t>> DecodeWithLibrary(const EncodedStream& stream, uint32_t silenceWanted);

// The short real-speech sample, or nothing when samples/ is not there.
std::optional<std::vector<int16_t>> LoadSample(const std::string& name);

}  // namespace ruv::encoder::testing
