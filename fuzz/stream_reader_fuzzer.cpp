// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The tool's stream reader on arbitrary bytes: header, block walk in every
// coding mode, single blocks at any offset, and coding-mode detection. Beyond
// not crashing, the walk must tile the stream with blocks that agree with the
// library: each block's type and frame count are what RuvDBlockQuery reads,
// and its boundary is where the decoder stops reading, so that decoding the
// block alone or with the rest of the stream after it gives the same output.
//
// Input: a control byte (bits 0-1: the coding mode to decode in, 3 meaning an
// out-of-range mode that the reader treats as mode 0; bits 2-3: 0 leaves the
// bytes as they are, 1 puts a plain valid header in front, 2 a header tagged
// with the mode, 3 a tag of another mode), then the stream.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fuzz_support.h"
#include "ruv_stream/stream_reader.h"
#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

using namespace ruv::fuzz;
namespace rs = ruv::stream;

namespace {

constexpr size_t kHeaderBytes = RUV_STREAM_HEADER_BYTES;
// Blocks decoded per input: enough to cross three boundaries; decoding is
// most of the time an input takes (twelve blocks ran at a third of the rate).
constexpr size_t kMaxDecodedBlocks = 4;

void CheckHeader(std::span<const uint8_t> stream, const rs::StreamHeaderInfo& h) {
  if (stream.size() < kHeaderBytes) {
    RUV_FUZZ_CHECK(h.status == rs::HeaderStatus::kTooShort);
    return;
  }
  const auto field = [&](size_t i) { return (uint32_t{stream[1 + 2 * i]} << 8) | stream[2 + 2 * i]; };
  RUV_FUZZ_CHECK(h.sampleRate == field(0) && h.version == field(1));
  for (size_t i = 0; i < h.extra.size(); ++i) RUV_FUZZ_CHECK(h.extra[i] == field(2 + i));
  rs::HeaderStatus expected = rs::HeaderStatus::kOk;
  if (stream[0] != 0xF8) {
    expected = rs::HeaderStatus::kBadLead;
  } else if (h.sampleRate != 8000) {
    expected = rs::HeaderStatus::kBadRate;
  } else if (h.version != 1) {
    expected = rs::HeaderStatus::kBadVersion;
  }
  RUV_FUZZ_CHECK(h.status == expected);
}

// One block as the walk or ReadBlockAt reports it, against the bytes.
void CheckBlock(std::span<const uint8_t> stream, const rs::BlockInfo& b, uint32_t codingMode) {
  if (b.offset >= stream.size()) {
    RUV_FUZZ_CHECK(b.truncated && b.bytes == 0);
    return;
  }
  const size_t available = stream.size() - b.offset;
  RUV_FUZZ_CHECK(b.bytes >= 1 && b.bytes <= available);
  const BlockHeader query = QueryBlock(stream.subspan(b.offset));
  RUV_FUZZ_CHECK(b.type == query.type);
  RUV_FUZZ_CHECK(b.completeFrames <= b.frames);
  if (b.type == RUV_BLOCK_TYPE_INVALID) {
    RUV_FUZZ_CHECK(b.bytes == 1 && !b.truncated);
    return;
  }
  if (b.truncated) {
    // What is present is all that is left of the stream.
    RUV_FUZZ_CHECK(b.bytes == available);
    return;
  }
  RUV_FUZZ_CHECK(b.frames == query.frames && b.completeFrames == b.frames);
  RUV_FUZZ_CHECK(b.bytes == (b.bits + 7) / 8);
  // The bits are the header's and the frames' lengths in this mode.
  uint64_t bits = uint64_t{b.offset} * 8 + b.headerBits;
  for (uint32_t f = 0; f < b.frames; ++f) {
    const std::optional<uint32_t> frameBits = rs::FrameBitsAt(stream, bits, codingMode);
    RUV_FUZZ_CHECK(frameBits.has_value());
    bits += *frameBits;
  }
  RUV_FUZZ_CHECK(bits == uint64_t{b.offset} * 8 + b.bits);
}

void CheckFrameBits(std::span<const uint8_t> stream, uint64_t bitOffset) {
  RUV_FUZZ_CHECK(rs::FrameBitsAt(stream, bitOffset, 1) == 138u);
  RUV_FUZZ_CHECK(rs::FrameBitsAt(stream, bitOffset, 0) == 194u);
  RUV_FUZZ_CHECK(rs::FrameBitsAt(stream, bitOffset, 7) == 194u);
  const std::optional<uint32_t> mode2 = rs::FrameBitsAt(stream, bitOffset, 2);
  RUV_FUZZ_CHECK(mode2.has_value() == (bitOffset + 82 + 4 <= uint64_t{stream.size()} * 8));
  if (mode2) RUV_FUZZ_CHECK(*mode2 >= 86 && *mode2 <= 86 + 4 * 28 && (*mode2 - 86) % 28 == 0);
}

// The walk tiles the stream from the header on and stops at the first problem.
rs::StreamLayout CheckLayout(std::span<const uint8_t> stream, uint32_t codingMode) {
  const rs::StreamLayout layout = rs::ReadStreamLayout(stream, codingMode);
  CheckHeader(stream, layout.header);
  if (layout.header.status != rs::HeaderStatus::kOk) {
    RUV_FUZZ_CHECK(layout.blocks.empty() && layout.problems.empty() && !layout.endOfStream);
    return layout;
  }
  size_t offset = kHeaderBytes;
  for (const rs::BlockInfo& b : layout.blocks) {
    RUV_FUZZ_CHECK(b.offset == offset && !b.truncated && b.type != RUV_BLOCK_TYPE_INVALID);
    RUV_FUZZ_CHECK(!layout.endOfStream || &b == &layout.blocks.back() || b.type != RUV_BLOCK_TYPE_END);
    CheckBlock(stream, b, codingMode);
    offset += b.bytes;
  }
  RUV_FUZZ_CHECK(layout.soundBytes == offset && offset <= stream.size());
  RUV_FUZZ_CHECK(layout.endOfStream == (!layout.blocks.empty() && layout.blocks.back().type == RUV_BLOCK_TYPE_END));
  // Exactly one reason why the walk stopped.
  RUV_FUZZ_CHECK(layout.problems.size() <= 1);
  if (layout.endOfStream) {
    const bool trailing = offset < stream.size();
    RUV_FUZZ_CHECK(layout.problems.size() == (trailing ? 1u : 0u));
    if (trailing) {
      const rs::StreamProblem& p = layout.problems[0];
      RUV_FUZZ_CHECK(p.kind == rs::ProblemKind::kTrailingData && p.offset == offset && p.bytes == stream.size() - offset);
    }
    return layout;
  }
  RUV_FUZZ_CHECK(layout.problems.size() == 1);
  const rs::StreamProblem& p = layout.problems[0];
  RUV_FUZZ_CHECK(p.offset == offset);
  switch (p.kind) {
    case rs::ProblemKind::kNoEndOfStream: RUV_FUZZ_CHECK(offset == stream.size() && p.bytes == 0); break;
    case rs::ProblemKind::kInvalidBlock:
      RUV_FUZZ_CHECK(offset < stream.size() && p.code == stream[offset] && p.bytes == stream.size() - offset);
      RUV_FUZZ_CHECK(QueryBlock(stream.subspan(offset)).type == RUV_BLOCK_TYPE_INVALID);
      break;
    case rs::ProblemKind::kTruncatedBlock:
      RUV_FUZZ_CHECK(offset < stream.size() && p.bytes == stream.size() - offset);
      break;
    case rs::ProblemKind::kTrailingData: RUV_FUZZ_CHECK(false); break;
  }
  return layout;
}

// Each block decodes the same alone as with the rest of the stream behind it:
// the decoder reads nothing past the boundary the reader found. A silent
// block of tag revision 2 carries no frames: it is played as silence.
void CheckBoundariesAgainstDecoder(std::span<const uint8_t> stream, const rs::StreamLayout& layout,
                                   uint32_t codingMode) {
  const RuvDecoderConfig config{RUV_RATE_8000, 0, 0, 1, codingMode, 0, 0};
  Decoder alone(config);
  Decoder withRest(config);
  for (size_t i = 0; i < layout.blocks.size() && i < kMaxDecodedBlocks; ++i) {
    const rs::BlockInfo& b = layout.blocks[i];
    const bool silence = b.type == RUV_BLOCK_TYPE_SILENT && b.bits == b.headerBits;
    const BlockResult a = CheckedDecode(alone, stream.subspan(b.offset, b.bytes), silence ? 1 : 0, true, 0x11);
    const BlockResult r = CheckedDecode(withRest, stream.subspan(b.offset), silence ? 1 : 0, true, 0x11);
    RUV_FUZZ_CHECK(a == r);
    RUV_FUZZ_CHECK(a.status == RuvSuccess && a.outputBytes == (silence ? 3840u : 480 * b.frames));
  }
}

void CheckDetection(std::span<const uint8_t> stream, const std::array<rs::StreamLayout, 3>& layouts) {
  for (uint32_t given : {0u, 1u, 2u}) {
    const rs::ModeDetection d = rs::DetectCodingMode(stream, given);
    RUV_FUZZ_CHECK(d.mode == given && d.source == rs::ModeSource::kGiven);
  }
  const rs::ModeDetection d = rs::DetectCodingMode(stream, std::nullopt);
  RUV_FUZZ_CHECK(!d.mode || *d.mode <= 2);
  RUV_FUZZ_CHECK(d.mode.has_value() == (d.source != rs::ModeSource::kUndecided));
  const rs::StreamHeaderInfo header = rs::ReadStreamHeader(stream);
  if (header.status != rs::HeaderStatus::kOk) {
    RUV_FUZZ_CHECK(!d.mode);
    return;
  }
  const std::optional<uint32_t> tag = rs::TaggedCodingMode(header.extra);
  if (tag) {
    RUV_FUZZ_CHECK(d.mode == tag && d.source == rs::ModeSource::kHeaderTag);
    return;
  }
  RUV_FUZZ_CHECK(d.tried);
  for (uint32_t mode = 0; mode < 3; ++mode) {
    const rs::ModeTrial& t = d.trials[mode];
    const rs::StreamLayout& l = layouts[mode];
    uint64_t frames = 0;
    for (const rs::BlockInfo& b : l.blocks) frames += b.frames;
    RUV_FUZZ_CHECK(t.endOfStream == l.endOfStream && t.frames == frames);
    RUV_FUZZ_CHECK(t.firstProblem.has_value() == !l.problems.empty());
  }
  if (d.source == rs::ModeSource::kParse) RUV_FUZZ_CHECK(d.trials[*d.mode].clean);
  if (d.source == rs::ModeSource::kNoFrames) RUV_FUZZ_CHECK(d.mode == 0u && d.trials[0].frames == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource in({data, size});
  HookedScope hooked;
  const uint8_t control = in.Byte();
  const uint32_t decodeMode = (control & 3) == 3 ? 7 : control & 3;
  const uint32_t headerKind = (control >> 2) & 3;
  std::array<uint8_t, kHeaderBytes> header{};
  if (headerKind != 0) {
    std::array<uint16_t, 7> extra{};
    if (headerKind >= 2) extra = rs::TaggedExtraFields(headerKind == 2 ? decodeMode % 3 : (decodeMode + 1) % 3);
    header = rs::MakeStreamHeader(extra);
  }
  const size_t headerBytes = headerKind != 0 ? kHeaderBytes : 0;
  const std::span<const uint8_t> rest = in.Bytes(size);
  // The reader gets exactly the stream's bytes, so that reading past them is caught.
  const size_t length = headerBytes + rest.size();
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
  std::copy_n(header.begin(), headerBytes, copy.get());
  std::copy(rest.begin(), rest.end(), copy.get() + headerBytes);
  const std::span<const uint8_t> bytes(copy.get(), length);

  std::array<rs::StreamLayout, 3> layouts;
  for (uint32_t mode = 0; mode < 3; ++mode) layouts[mode] = CheckLayout(bytes, mode);
  const rs::StreamLayout outOfRange = CheckLayout(bytes, 7);
  RUV_FUZZ_CHECK(outOfRange.blocks.size() == layouts[0].blocks.size() && outOfRange.soundBytes == layouts[0].soundBytes);
  CheckBoundariesAgainstDecoder(bytes, decodeMode == 7 ? outOfRange : layouts[decodeMode], decodeMode == 7 ? 0 : decodeMode);
  CheckDetection(bytes, layouts);

  // Single blocks and frame lengths anywhere, including past the end.
  for (size_t offset = 0; offset <= bytes.size() + 1; offset += 1 + offset / 8) {
    CheckBlock(bytes, rs::ReadBlockAt(bytes, offset, decodeMode), decodeMode == 7 ? 0 : decodeMode);
    CheckFrameBits(bytes, uint64_t{offset} * 8 + (control >> 4) % 8);
  }
  return 0;
}
