// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Stream files for the benchmarks: splitting a stream into the blocks a host
// would pass to RuvDecodeBlock one by one, through ruvfile, and what the split
// tells about it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bench_frames.h"

namespace ruv::bench {

// Splits the bytes of a stream (header first) into its blocks by reading block
// headers and frame lengths. Fails with a message naming the byte offset when
// the header is bad or speech is lost (an invalid block header, a cut-off block).
struct SplitResult {
  CodedStream stream;
  std::string error;  // empty on success
};
SplitResult SplitStream(std::span<const uint8_t> bytes, uint32_t codingMode);

// Share of subframes that carry fixed-codebook data: the mode 2 flags over
// all frames of the stream (1 in modes 0 and 1).
double FixedSubframeShare(const CodedStream& stream);

// The coding mode of a stream, from its header tag or else from the one mode
// that parses it; -1 when neither settles it.
int StreamCodingMode(std::span<const uint8_t> bytes);

}  // namespace ruv::bench
