// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// RuvSpeechHeaderUnpack and RuvDBlockQuery on arbitrary bytes, against a plain
// model of each: the header's checks in order with the record untouched or
// filled as documented, and the block-header code table read byte by byte.
// Both read from allocations of exactly the bytes they may read, so that any
// read beyond them is caught.
//
// Input: a control byte (bits 0-1: how inputLength relates to the bytes
// present; bit 2: call the unpacker with no user hooked), a length byte, then
// the bytes, which serve as a stream header and, at every offset, as a block
// header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"

using namespace ruv::fuzz;

namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEF;

void CheckHeaderUnpack(std::span<const uint8_t> bytes, uint32_t inputLength, bool hooked) {
  std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), input.get());
  RuvSpeechHeader header;
  std::array<uint32_t, 9> fields;
  fields.fill(kUnwritten);
  std::memcpy(&header, fields.data(), sizeof header);

  const uint32_t status = RuvSpeechHeaderUnpack(input.get(), inputLength, &header);

  // The model: user count, length, lead byte with the record untouched; then
  // the nine big-endian fields are stored, and the rate and the version checked.
  uint32_t expected = RuvSuccess;
  if (!hooked) {
    expected = RuvErrNotHooked;
  } else if (inputLength < RUV_STREAM_HEADER_BYTES || bytes[0] != 0xF8) {
    expected = RuvErrBadHeader;
  } else {
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = (uint32_t{bytes[1 + 2 * i]} << 8) | bytes[2 + 2 * i];
    if (fields[0] != 8000) {
      expected = RuvErrBadHeader;
    } else if (fields[1] != 1) {
      expected = RuvErrBadVersion;
    }
  }
  RUV_FUZZ_CHECK(status == expected);
  RUV_FUZZ_CHECK(header.sampleRate == fields[0] && header.version == fields[1]);
  for (size_t i = 0; i < 7; ++i) RUV_FUZZ_CHECK(header.extra[i] == fields[2 + i]);
}

struct CodeWord {
  uint32_t type;
  uint8_t word;  // left-aligned in the byte
  uint8_t mask;
};

// The block-header codes in their search order.
constexpr std::array<CodeWord, 11> kCodes = {{
    {1, 0x00, 0x80},
    {2, 0x80, 0xC0},
    {8, 0xC0, 0xE0},
    {0x300, 0xE0, 0xF8},
    {0x400, 0xE8, 0xF8},
    {0x200, 0xF0, 0xF8},
    {0x100, 0xF8, 0xFF},
    {0x8000, 0xF9, 0xFF},
    {3, 0xFA, 0xFF},
    {4, 0xFB, 0xFF},
    {0x500, 0xFF, 0xFF},
}};

void CheckBlockQuery(uint8_t first, uint8_t second) {
  // Only a counted block's header has a second byte; nothing else may be read.
  const size_t length = first == 0xFA ? 2 : 1;
  std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
  input[0] = first;
  if (length == 2) input[1] = second;
  uint32_t type = kUnwritten;
  uint32_t durationMs = kUnwritten;
  RuvDBlockQuery(input.get(), &type, &durationMs);

  uint32_t expectedType = RUV_BLOCK_TYPE_INVALID;
  uint32_t frames = 0;
  for (const CodeWord& code : kCodes) {
    if ((first & code.mask) != code.word) continue;
    expectedType = code.type;
    if (code.type == 1 || code.type == 8) frames = 8;
    if (code.type == 3) frames = second;
    break;
  }
  RUV_FUZZ_CHECK(type == expectedType);
  RUV_FUZZ_CHECK(durationMs == 30 * frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource in({data, size});
  const uint8_t control = in.Byte();
  const uint8_t lengthByte = in.Byte();
  const std::span<const uint8_t> bytes = in.Bytes(size);
  if (bytes.empty()) return 0;

  // inputLength never claims fewer bytes than exist, except that 19 or more
  // may be claimed when 19 are present: only 19 are ever read.
  const uint32_t present = static_cast<uint32_t>(bytes.size());
  uint32_t inputLength = present;
  switch (control & 3) {
    case 1: inputLength = std::min<uint32_t>(present, lengthByte); break;
    case 2: inputLength = present >= RUV_STREAM_HEADER_BYTES ? 0xFFFFFFFF : present; break;
    case 3: inputLength = std::min<uint32_t>(present, RUV_STREAM_HEADER_BYTES - 1); break;
    default: break;
  }
  const bool hooked = (control & 4) == 0;
  {
    std::unique_ptr<HookedScope> user(hooked ? new HookedScope : nullptr);
    CheckHeaderUnpack(bytes, inputLength, hooked);
  }

  // The query needs no user; it is tried with none.
  for (size_t i = 0; i < bytes.size(); ++i) CheckBlockQuery(bytes[i], i + 1 < bytes.size() ? bytes[i + 1] : 0);
  return 0;
}
