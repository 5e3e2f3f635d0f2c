// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/pcm_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "fixed/simd.h"
#include "fixed/vector_path.h"
#include "frame/pcm_output_tables.h"

namespace ruv {
namespace {

// Each 16-bit sample becomes 12 bits plus 2048, dither of 0..15 is added, and
// the top 8 of the 12 bits form the byte; 4095 is the ceiling.
uint8_t NarrowWithDither(int32_t sample, uint32_t dither) {
  int32_t v = (sample >> 4) + 2048 + static_cast<int32_t>(dither);
  if (v > 4095) v = 4095;
  return static_cast<uint8_t>(v >> 4);
}

// The conversion one sample at a time, from `first` on, with the register r
// as it stands before sample `first`; returns the register after the last.
uint32_t ConvertOneByOne(uint32_t r, const uint8_t* source, uint8_t* destination, uint32_t first, uint32_t count) {
  // Sample i is read before byte i is written, and byte i lies before every
  // unread sample, so the conversion may run in place.
  for (uint32_t i = first; i < count; ++i) {
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(source[2 * i] | (source[2 * i + 1] << 8)));
    r = StepDither(r);
    destination[i] = NarrowWithDither(sample, r & 0xFu);
  }
  return r;
}

#if RUV_SIMD_X86
// Eight samples at a time. The register's next eight states come from the
// step table for its high byte and the low byte shifted up by 1..8 (a 16-bit
// multiply by powers of two), so the register moves eight steps per table
// read instead of one dependent step per sample. The narrowing is the scalar
// one in 16-bit lanes: (s >> 4) + 2048 + d stays within 0..4110.
uint32_t ConvertInEightsSse2(uint32_t r, const uint8_t* source, uint8_t* destination, uint32_t count) {
  const __m128i lowShifts = _mm_setr_epi16(2, 4, 8, 16, 32, 64, 128, 256);
  const __m128i nibble = _mm_set1_epi16(0xF);
  const __m128i offset = _mm_set1_epi16(2048);
  const __m128i ceiling = _mm_set1_epi16(4095);
  uint32_t i = 0;
  // Block i reads bytes 2i .. 2i + 15 and writes bytes i .. i + 7, which lie
  // before them, so in place the reads still see samples.
  for (; i + 8 <= count; i += 8) {
    const uint32_t high = r >> 8;
    const uint32_t low = r & 0xFF;
    const __m128i lowPart = _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(low)), lowShifts);
    const __m128i states =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(DitherSteps[high].data())), lowPart);
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
    const __m128i raised = _mm_add_epi16(_mm_srai_epi16(samples, 4), offset);
    const __m128i v = _mm_min_epi16(_mm_add_epi16(raised, _mm_and_si128(states, nibble)), ceiling);
    const __m128i bytes = _mm_srli_epi16(v, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(bytes, bytes));
    r = DitherSteps[high][7] ^ ((low << 8) & 0xFFFFu);
  }
  return ConvertOneByOne(r, source, destination, i, count);
}
#endif

}  // namespace

void CopyFrameTo16Bit(uint8_t* output, std::span<const int32_t> frame) {
  if constexpr (std::endian::native == std::endian::little) {
    // Narrow in runs and copy, so that the narrowing vectorises.
    constexpr size_t kRun = 60;
    for (size_t start = 0; start < frame.size(); start += kRun) {
      const size_t count = std::min(kRun, frame.size() - start);
      std::array<int16_t, kRun> run;
      for (size_t i = 0; i < count; ++i) run[i] = static_cast<int16_t>(frame[start + i]);
      std::memcpy(output + 2 * start, run.data(), 2 * count);
    }
    return;
  }
  for (size_t i = 0; i < frame.size(); ++i) {
    const auto bits = static_cast<uint16_t>(frame[i]);
    output[2 * i] = static_cast<uint8_t>(bits & 0xFF);
    output[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
  }
}

void ConvertTo8Bit(uint32_t& ditherState, const uint8_t* source, uint8_t* destination, uint32_t count) {
  const uint32_t r = ditherState & 0xFFFFu;
#if RUV_SIMD_X86
  if (ActiveVectorPath() != VectorPath::kPortable) {
    ditherState = ConvertInEightsSse2(r, source, destination, count);
    return;
  }
#endif
  ditherState = ConvertOneByOne(r, source, destination, 0, count);
}

void ConvertTo8BitReference(uint32_t& ditherState, const uint8_t* source, uint8_t* destination, uint32_t count) {
  ditherState = ConvertOneByOne(ditherState & 0xFFFFu, source, destination, 0, count);
}

}  // namespace ruv
