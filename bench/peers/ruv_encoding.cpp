// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_encoding.h"

#include "ruv_encoder/encoder.h"

namespace ruv::peers {

bool EncodeWithRuvEncoder(std::span<const int16_t> clip, uint32_t codingMode, bench::CodedStream& out,
                          std::string& error) {
  encoder::EncoderOptions options;
  options.codingMode = codingMode;
  encoder::EncodedStream encoded;
  if (const encoder::Status status = encoder::Encode(clip, options, encoded); !status.ok()) {
    error = status.error;
    return false;
  }
  // Cut into blocks by reading the stream, as a host would.
  bench::SplitResult split = bench::SplitStream(encoded.bytes, codingMode);
  if (!split.error.empty()) {
    error = "the encoder's stream does not parse: " + split.error;
    return false;
  }
  out = std::move(split.stream);
  return true;
}

}  // namespace ruv::peers
