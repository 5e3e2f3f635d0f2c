// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The tag that ruv's own encoder writes into the stream header's extra fields,
// so that tools know a stream's coding mode without guessing it:
//   extra[0] = 0x5256 ("RV"), extra[1] = coding mode (0, 1 or 2),
//   extra[2] = tag revision (1 or 2), extra[3..6] = 0.
// Revision 2 also says that silent blocks hold their block header only (the
// one byte 0xC0, no frames): what `ruv encode --vad` writes, so that silence
// costs a byte per 240 ms. A player that replaces silent blocks by silence
// plays such a stream as it is; framing that expects the eight frames must
// read the tag first. Readers that know only revision 1 take a revision-2
// header as untagged and, finding no mode that parses it, ask for one rather
// than misread it.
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
inline constexpr uint16_t kStreamTagRevisionCompactSilence = 2;

// How silent blocks are laid out in a stream.
enum class SilentBlocks {
  kWithFrames,  // code 110, three zero bits, eight frames (every stream but the one below)
  kHeaderOnly,  // code 110 and five zero bits: one byte (tag revision 2)
};

// The seven extra fields of a tagged header for `codingMode`.
constexpr std::array<uint16_t, 7> TaggedExtraFields(uint32_t codingMode,
                                                    SilentBlocks silent = SilentBlocks::kWithFrames) {
  const uint16_t revision =
      silent == SilentBlocks::kHeaderOnly ? kStreamTagRevisionCompactSilence : kStreamTagRevision;
  return {kStreamTagMagic, static_cast<uint16_t>(codingMode), revision, 0, 0, 0, 0};
}

// The coding mode recorded in the extra fields, if they carry a valid tag.
constexpr std::optional<uint32_t> TaggedCodingMode(const std::array<uint32_t, 7>& extra) {
  const bool known = extra[2] == kStreamTagRevision || extra[2] == kStreamTagRevisionCompactSilence;
  if (extra[0] != kStreamTagMagic || !known || extra[1] >= RUV_CODING_MODES) return std::nullopt;
  return extra[1];
}

// The layout of silent blocks that the extra fields state.
constexpr SilentBlocks TaggedSilentBlocks(const std::array<uint32_t, 7>& extra) {
  const bool compact = TaggedCodingMode(extra) && extra[2] == kStreamTagRevisionCompactSilence;
  return compact ? SilentBlocks::kHeaderOnly : SilentBlocks::kWithFrames;
}

}  // namespace ruv::stream
