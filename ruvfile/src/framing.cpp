// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "framing.h"

#include "ruvfile.h"

namespace ruvfile {
namespace {

// Finds the extent of blocks and frames in coded bytes and checks a stream's header. ReadBlockAt
// takes a block's type and frame count from its first two bytes, then steps through its frames
// with FrameBitsAt, since in mode 2 a frame's length depends on its own flags. Running out of
// bytes is reported in the result, as a truncated block, a short header check or a length of 0, so
// callers must look at those.
uint32_t BigEndian16(Bytes bytes, size_t offset) { return (uint32_t{bytes[offset]} << 8) | bytes[offset + 1]; }

// Bits before a block's first frame, by type; a frameless block's header
// lies within its single byte.
uint32_t BlockHeaderBits(uint32_t type) {
  switch (type) {
    case RUV_BLOCK_TYPE_FRAMES8: return RUV_BLOCK_HEADER_BITS_FRAMES8;
    case RUV_BLOCK_TYPE_SILENT: return RUV_BLOCK_HEADER_BITS_SILENT;
    case RUV_BLOCK_TYPE_COUNTED: return RUV_BLOCK_HEADER_BITS_COUNTED;
    default: return 8;
  }
}

}  // namespace

StreamHeader ReadStreamHeader(Bytes stream) {
  StreamHeader header;
  if (stream.size() < RUV_STREAM_HEADER_BYTES) return header;
  header.sampleRate = BigEndian16(stream, 1);
  header.version = BigEndian16(stream, 3);
  for (size_t i = 0; i < header.extra.size(); ++i) header.extra[i] = BigEndian16(stream, 5 + 2 * i);
  // The fields are filled before the checks so that an error message can still quote a wrong rate
  // or version.
  if (stream[0] != RUV_STREAM_LEAD_BYTE) {
    header.check = HeaderCheck::kBadLead;
  } else if (header.sampleRate != RUV_CODED_SAMPLE_RATE) {
    header.check = HeaderCheck::kBadRate;
  } else if (header.version != 1) {
    header.check = HeaderCheck::kBadVersion;
  } else {
    header.check = HeaderCheck::kOk;
  }
  return header;
}

int32_t TaggedMode(const StreamHeader& header) {
  const std::array<uint32_t, 7>& extra = header.extra;
  if (extra[0] != RUVFILE_TAG_MAGIC || extra[2] != RUVFILE_TAG_REVISION || extra[1] >= RUV_CODING_MODES) return -1;
  return static_cast<int32_t>(extra[1]);
}

bool LooksLikeStream(Bytes bytes) {
  // Lead byte, rate 8000 (0x1F40) and version 1, big-endian.
  static constexpr uint8_t kOpening[5] = {RUV_STREAM_LEAD_BYTE, 0x1F, 0x40, 0x00, 0x01};
  if (bytes.empty()) return false;
  // Fewer than five bytes pass when they match so far: the lead byte alone is enough.
  for (size_t i = 0; i < 5 && i < bytes.size(); ++i) {
    if (bytes[i] != kOpening[i]) return false;
  }
  return true;
}

uint32_t FrameBitsAt(Bytes bytes, uint64_t bitOffset, uint32_t mode) {
  if (mode == RUV_MODE_CODEBOOK_B) return RUV_FRAME_BITS_MODE1;
  if (mode != RUV_MODE_PER_SUBFRAME) return RUV_FRAME_BITS_MODE0;
  const uint64_t flagsStart = bitOffset + RUV_MODE2_FLAGS_BIT_OFFSET;
  // 0 is no real frame length, so ReadBlockAt takes it as the sign of a cut frame.
  if (flagsStart + RUV_SUBFRAMES > uint64_t{bytes.size()} * 8) return 0;
  uint32_t flagged = 0;
  for (uint64_t i = 0; i < RUV_SUBFRAMES; ++i) flagged += BitAt(bytes, flagsStart + i);
  return RUV_FRAME_BITS_MODE2_BASE + RUV_FRAME_BITS_MODE2_FIXED * flagged;
}

BlockSpan ReadBlockAt(Bytes bytes, size_t offset, uint32_t mode) {
  BlockSpan block;
  block.offset = offset;
  if (offset >= bytes.size()) {
    block.truncated = true;
    return block;
  }
  const size_t available = bytes.size() - offset;
  // The block query reads a counted block's second byte: it must be there.
  uint8_t head[2] = {bytes[offset], available >= 2 ? bytes[offset + 1] : uint8_t{0}};
  uint32_t durationMs = 0;
  RuvDBlockQuery(head, &block.type, &durationMs);
  if (block.type == RUV_BLOCK_TYPE_INVALID) {
    block.bytes = 1;
    return block;
  }
  block.headerBits = BlockHeaderBits(block.type);
  block.bits = block.headerBits;
  block.frames = durationMs / RUV_FRAME_MS;
  if (block.type == RUV_BLOCK_TYPE_COUNTED && available < 2) {
    block.bytes = available;
    block.truncated = true;
    return block;
  }

  // Frame by frame; in mode 2 each frame's flags give its length.
  const uint64_t availableBits = uint64_t{available} * 8;
  const Bytes rest = bytes.subspan(offset);
  uint64_t bits = block.headerBits;
  for (uint32_t f = 0; f < block.frames; ++f) {
    const uint32_t frameBits = FrameBitsAt(rest, bits, mode);
    // A frame that does not fit whole is left out of completeFrames and bits, and the block's
    // bytes then become what is there.
    if (frameBits == 0 || bits + frameBits > availableBits) {
      block.truncated = true;
      break;
    }
    bits += frameBits;
    ++block.completeFrames;
  }
  block.bits = bits;
  // Blocks end on a byte: one mode-1 frame in a counted block is 16 + 138 = 154 bits, hence 20
  // bytes.
  block.bytes = block.truncated ? available : static_cast<size_t>((bits + 7) / 8);
  return block;
}

}  // namespace ruvfile
