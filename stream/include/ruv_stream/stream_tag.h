// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The tag that ruv's own encoder writes into the stream header's extra fields,
// so that tools know a stream's coding mode without guessing it:
//   extra[0] = 0x5256 ("RV"), extra[1] = coding mode (0, 1 or 2),
//   extra[2] = tag revision (1), extra[3..6] = 0.
// The decoder library ignores these fields; streams from elsewhere may carry
// anything there, so a tag counts only when all three values are as above.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ruv_format.h"

namespace ruv::stream {

inline constexpr uint16_t kStreamTagMagic = 0x5256;
inline constexpr uint16_t kStreamTagRevision = 1;

// The seven extra fields of a tagged header for `codingMode`.
constexpr std::array<uint16_t, 7> TaggedExtraFields(uint32_t codingMode) {
  return {kStreamTagMagic, static_cast<uint16_t>(codingMode), kStreamTagRevision, 0, 0, 0, 0};
}

// The coding mode recorded in the extra fields, if they carry a valid tag.
constexpr std::optional<uint32_t> TaggedCodingMode(const std::array<uint32_t, 7>& extra) {
  if (extra[0] != kStreamTagMagic || extra[2] != kStreamTagRevision || extra[1] >= RUV_CODING_MODES) return std::nullopt;
  return extra[1];
}

}  // namespace ruv::stream
