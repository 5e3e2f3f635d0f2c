// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Coded ruv speech for the clip: from ruv's own encoder when the build has it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bench_streams.h"

namespace ruv::peers {

// Encodes the clip in `codingMode` with ruv's encoder (default options, no
// silent blocks) into `out`. False, with the reason in `error`, when the
// program was built without the encoder or the encoder refused.
bool EncodeWithRuvEncoder(std::span<const int16_t> clip, uint32_t codingMode, bench::CodedStream& out,
                          std::string& error);

}  // namespace ruv::peers
