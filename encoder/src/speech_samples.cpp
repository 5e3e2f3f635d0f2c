// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "ruv_encoder/speech_samples.h"

#include <algorithm>
#include <cmath>

namespace ruv::encoder {

void AppendSpeechFromFloat(std::span<const float> x, std::vector<int16_t>& out) {
  // Resized, not reserved to the exact size: a signal appended piece by
  // piece grows geometrically instead of being copied whole at every piece.
  const size_t before = out.size();
  out.resize(before + x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const float v = x[i];
    // HARDENING: floating-point files may hold NaN, whose conversion to an
    // integer is undefined: taken as silence.
    const double scaled = std::isnan(v) ? 0.0 : std::nearbyint(static_cast<double>(v) * 32768.0);
    out[before + i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
  }
}

}  // namespace ruv::encoder
