// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The 19-byte stream header: lead byte 0xF8, then nine big-endian 16-bit fields.
#include <cstdint>

#include "api/library_status.h"
#include "ruv.h"

namespace {

constexpr uint8_t kHeaderLeadByte = RUV_STREAM_LEAD_BYTE;
constexpr uint32_t kCodedSampleRate = RUV_CODED_SAMPLE_RATE;
constexpr uint32_t kFormatVersion = 1;

uint32_t BigEndian16(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 8) | bytes[1]; }

}  // namespace

extern "C" RUV_EXPORT uint32_t RuvSpeechHeaderUnpack(const void* input, uint32_t inputLength,
                                                     RuvSpeechHeader* header) {
  if (!ruv::IsHooked()) return RuvErrNotHooked;
  if (inputLength < RUV_STREAM_HEADER_BYTES) return RuvErrBadHeader;
  const auto* bytes = static_cast<const uint8_t*>(input);
  if (bytes[0] != kHeaderLeadByte) return RuvErrBadHeader;
  // The record is filled before the rate and version are checked, so that a
  // host can see what a rejected header holds.
  header->sampleRate = BigEndian16(bytes + 1);
  header->version = BigEndian16(bytes + 3);
  for (int i = 0; i < 7; ++i) header->extra[i] = BigEndian16(bytes + 5 + 2 * i);
  if (header->sampleRate != kCodedSampleRate) return RuvErrBadHeader;
  if (header->version != kFormatVersion) return RuvErrBadVersion;
  return RuvSuccess;
}
