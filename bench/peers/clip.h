// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The speech clip that every decoder is measured on: 8000 Hz, 16-bit, mono.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruv::peers {

struct ClipResult {
  std::vector<int16_t> samples;
  std::string error;  // empty on success
};

// Reads a WAV file (PCM, 16-bit, mono, 8000 Hz) or, for any other name, a
// headerless file of 16-bit little-endian samples.
ClipResult LoadClip(const std::string& path);

// A deterministic speech-like test signal: a voiced buzz with a gliding pitch
// and a syllable envelope, plus a little noise, at 8000 Hz.
std::vector<int16_t> SyntheticClip(double seconds);

}  // namespace ruv::peers
