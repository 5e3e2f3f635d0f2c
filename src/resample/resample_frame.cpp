// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "resample/resample_frame.h"

#include <cstring>

#include "fixed/fixed_math.h"
#include "fixed/simd.h"
#include "fixed/vector_path.h"

namespace ruv {
namespace {

constexpr uint32_t kInputLength = 240;
constexpr uint32_t kJoinedLength = kResamplerHistory + kInputLength;  // 253: history, then the frame
// The previous frame's last 13 samples, this frame's 240, and zeros that the
// padded coefficients of the newest span meet.
using JoinedInput = std::array<int16_t, kJoinedLength + 3>;

// One output from the 14 samples from `oldest` on, with one row: seven halved
// pair sums in 32 bits (a pair stays below 2^31: no coefficient reaches 32768
// next to another large one), then Q15 with rounding, saturated.
inline int32_t FilterOutputScalar(const int16_t* oldest, const std::array<int16_t, kResamplerRowStride>& taps) {
  int32_t acc = 0;
  for (int j = 0; j < kResamplerTaps; j += 2) acc += (oldest[j] * taps[j] + oldest[j + 1] * taps[j + 1]) >> 1;
  return ClampToInt16(ShiftRightRound32(acc, 14));
}

void Store16(uint8_t* output, uint32_t index, int32_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  output[2 * index] = static_cast<uint8_t>(bits & 0xFF);
  output[2 * index + 1] = static_cast<uint8_t>(bits >> 8);
}

// Where the filter stands: P, the newest input sample under it, and the row of
// the next output.
struct Cursor {
  uint32_t position;
  uint32_t row;
};

// Moves on by one output: the next row, and the input advance before it.
inline void Advance(Cursor& cursor, const ResamplerState& state) {
  cursor.row = cursor.row + 1 == kResamplerRows ? 0 : cursor.row + 1;
  cursor.position += state.step[cursor.row];
}

// The 14 samples under the filter (and two more that meet zero taps), oldest first.
inline const int16_t* WindowAt(const JoinedInput& joined, const Cursor& cursor) {
  return joined.data() + cursor.position - kResamplerHistory;
}

// The outputs left once no more groups fit, one by one to the frame's end
// (P grows by at most one per output); stores the row for the next frame and
// returns the total count.
inline uint32_t FinishOneByOne(const JoinedInput& joined, Cursor cursor, uint32_t count, uint8_t* output,
                               ResamplerState& state) {
  while (cursor.position < kJoinedLength) {
    Store16(output, count++, FilterOutputScalar(WindowAt(joined, cursor), state.taps[cursor.row]));
    Advance(cursor, state);
  }
  state.row = cursor.row;
  return count;
}

// P, the newest sample under the filter, starts at the frame's first sample
// and ends one past its last; the first output of a frame comes before any
// advance, and each advance follows the row of the output after it.
inline Cursor FrameStart(const ResamplerState& state) { return Cursor{kResamplerHistory, state.row}; }

uint32_t ResampleJoinedPortable(const JoinedInput& joined, uint8_t* output, ResamplerState& state) {
  return FinishOneByOne(joined, FrameStart(state), 0, output, state);
}

#if RUV_SIMD_X86
using TapRow = std::array<int16_t, kResamplerRowStride>;

// The seven halved pair sums of one output, spread over four lanes: two 8-lane
// multiply-adds form exactly the pair sums (the padding lanes meet zero taps).
inline __m128i HalvedPairSumsSse2(const int16_t* oldest, const TapRow& taps) {
  const auto* in = reinterpret_cast<const __m128i*>(oldest);
  const auto* t = reinterpret_cast<const __m128i*>(taps.data());
  const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(in), _mm_loadu_si128(t)), 1);
  const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(in + 1), _mm_loadu_si128(t + 1)), 1);
  return _mm_add_epi32(low, high);
}

// Q15 with rounding of four totals, saturated to 16 bits by the pack, and
// stored as four little-endian samples. |total| stays far below 2^31, so
// adding the half step cannot overflow.
inline void StoreFourTotalsSse2(__m128i totals, uint8_t* output) {
  const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(totals, _mm_set1_epi32(1 << 13)), 14);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(output), _mm_packs_epi32(rounded, rounded));
}

// Four outputs: their pair sums, then the lane sums of all four at once.
inline void FourOutputsSse2(const JoinedInput& joined, Cursor& cursor, const ResamplerState& state,
                            uint8_t* output) {
  __m128i sums[4];
  for (__m128i& sum : sums) {
    sum = HalvedPairSumsSse2(WindowAt(joined, cursor), state.taps[cursor.row]);
    Advance(cursor, state);
  }
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
  StoreFourTotalsSse2(_mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), output);
}

uint32_t ResampleJoinedSse2(const JoinedInput& joined, uint8_t* output, ResamplerState& state) {
  Cursor cursor = FrameStart(state);
  uint32_t count = 0;
  for (; cursor.position + 3 < kJoinedLength; count += 4) FourOutputsSse2(joined, cursor, state, output + 2 * count);
  return FinishOneByOne(joined, cursor, count, output, state);
}

// Eight outputs, each from one 16-lane multiply-add over its whole window.
RUV_TARGET_AVX2 inline __m256i HalvedPairSumsAvx2(const int16_t* window, const TapRow& taps) {
  const auto* in = reinterpret_cast<const __m256i*>(window);
  const auto* t = reinterpret_cast<const __m256i*>(taps.data());
  return _mm256_srai_epi32(_mm256_madd_epi16(_mm256_loadu_si256(in), _mm256_loadu_si256(t)), 1);
}

// Lane sums of each 128-bit half of four outputs: (o0, o1, o2, o3) per half.
RUV_TARGET_AVX2 inline __m256i FourHalfTotalsAvx2(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
  const __m256i a = _mm256_add_epi32(_mm256_unpacklo_epi32(s0, s1), _mm256_unpackhi_epi32(s0, s1));
  const __m256i b = _mm256_add_epi32(_mm256_unpacklo_epi32(s2, s3), _mm256_unpackhi_epi32(s2, s3));
  return _mm256_add_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
}

// The lane sums of eight outputs are formed together, 128-bit halves apart
// until the last step, then rounded, saturated and stored as in FourOutputsSse2.
RUV_TARGET_AVX2 inline void EightOutputsAvx2(const JoinedInput& joined, Cursor& cursor, const ResamplerState& state,
                                             uint8_t* output) {
  __m256i sums[8];
  if (cursor.row + 8 < kResamplerRows) {
    // No wrap of the rows inside the group: the input advances of outputs
    // 1..8 are prefix sums of eight step bytes, formed in one little-endian
    // 64-bit word (each sum is at most 8, so no byte carries into the next);
    // this keeps them off a chain of one dependent advance per output.
    uint64_t advances;
    std::memcpy(&advances, state.step.data() + cursor.row + 1, sizeof advances);
    advances += advances << 8;
    advances += advances << 16;
    advances += advances << 32;
    const int16_t* window = WindowAt(joined, cursor);
    const TapRow* rows = state.taps.data() + cursor.row;
    sums[0] = HalvedPairSumsAvx2(window, rows[0]);
    for (uint32_t i = 1; i < 8; ++i) {
      sums[i] = HalvedPairSumsAvx2(window + ((advances >> (8 * (i - 1))) & 0xFF), rows[i]);
    }
    cursor.row += 8;
    cursor.position += static_cast<uint32_t>(advances >> 56);
  } else {
    for (__m256i& sum : sums) {
      sum = HalvedPairSumsAvx2(WindowAt(joined, cursor), state.taps[cursor.row]);
      Advance(cursor, state);
    }
  }
  const __m256i first4 = FourHalfTotalsAvx2(sums[0], sums[1], sums[2], sums[3]);
  const __m256i last4 = FourHalfTotalsAvx2(sums[4], sums[5], sums[6], sums[7]);
  // (first4 low half, last4 low half) + (first4 high half, last4 high half).
  const __m256i totals = _mm256_add_epi32(_mm256_permute2x128_si256(first4, last4, 0x20),
                                          _mm256_permute2x128_si256(first4, last4, 0x31));
  const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(totals, _mm256_set1_epi32(1 << 13)), 14);
  const __m128i samples = _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), samples);
}

RUV_TARGET_AVX2 uint32_t ResampleJoinedAvx2(const JoinedInput& joined, uint8_t* output, ResamplerState& state) {
  Cursor cursor = FrameStart(state);
  uint32_t count = 0;
  for (; cursor.position + 7 < kJoinedLength; count += 8) EightOutputsAvx2(joined, cursor, state, output + 2 * count);
  return FinishOneByOne(joined, cursor, count, output, state);
}
#endif

#if RUV_SIMD_WASM
// The SSE2 path's arithmetic in WebAssembly SIMD, where i32x4.dot_i16x8_s is
// the multiply-add of pairs: the same halved pair sums, added in the same
// order, so the same bits as the portable code.
using WasmTapRow = std::array<int16_t, kResamplerRowStride>;

inline v128_t HalvedPairSumsWasm(const int16_t* oldest, const WasmTapRow& taps) {
  const v128_t low = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(wasm_v128_load(oldest), wasm_v128_load(taps.data())), 1);
  const v128_t high =
      wasm_i32x4_shr(wasm_i32x4_dot_i16x8(wasm_v128_load(oldest + 8), wasm_v128_load(taps.data() + 8)), 1);
  return wasm_i32x4_add(low, high);
}

inline void FourOutputsWasm(const JoinedInput& joined, Cursor& cursor, const ResamplerState& state,
                            uint8_t* output) {
  v128_t sums[4];
  for (v128_t& sum : sums) {
    sum = HalvedPairSumsWasm(WindowAt(joined, cursor), state.taps[cursor.row]);
    Advance(cursor, state);
  }
  // Lane k of `totals` is the sum of the four lanes of sums[k].
  const v128_t a = wasm_i32x4_add(wasm_i32x4_shuffle(sums[0], sums[1], 0, 4, 1, 5),
                                  wasm_i32x4_shuffle(sums[0], sums[1], 2, 6, 3, 7));
  const v128_t b = wasm_i32x4_add(wasm_i32x4_shuffle(sums[2], sums[3], 0, 4, 1, 5),
                                  wasm_i32x4_shuffle(sums[2], sums[3], 2, 6, 3, 7));
  const v128_t totals = wasm_i32x4_add(wasm_i64x2_shuffle(a, b, 0, 2), wasm_i64x2_shuffle(a, b, 1, 3));
  // Q15 with rounding, saturated to 16 bits by the narrowing.
  const v128_t rounded = wasm_i32x4_shr(wasm_i32x4_add(totals, wasm_i32x4_splat(1 << 13)), 14);
  wasm_v128_store64_lane(output, wasm_i16x8_narrow_i32x4(rounded, rounded), 0);
}

uint32_t ResampleJoinedWasm(const JoinedInput& joined, uint8_t* output, ResamplerState& state) {
  Cursor cursor = FrameStart(state);
  uint32_t count = 0;
  for (; cursor.position + 3 < kJoinedLength; count += 4) FourOutputsWasm(joined, cursor, state, output + 2 * count);
  return FinishOneByOne(joined, cursor, count, output, state);
}
#endif

// Joins the history and the frame, converts, and keeps the frame's end as history.
template <uint32_t (*kConvert)(const JoinedInput&, uint8_t*, ResamplerState&)>
uint32_t Resample(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
  JoinedInput joined;
  for (int i = 0; i < kResamplerHistory; ++i) joined[i] = static_cast<int16_t>(state.history[i]);
  for (uint32_t i = 0; i < kInputLength; ++i) joined[kResamplerHistory + i] = static_cast<int16_t>(frame[i]);
  joined[kJoinedLength] = joined[kJoinedLength + 1] = joined[kJoinedLength + 2] = 0;
  const uint32_t count = kConvert(joined, output, state);
  for (int i = 0; i < kResamplerHistory; ++i) state.history[i] = frame[kInputLength - kResamplerHistory + i];
  return count;
}

}  // namespace

uint32_t ResampleFrame(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
#if RUV_SIMD_WASM
  return Resample<ResampleJoinedWasm>(frame, output, state);
#endif
#if RUV_SIMD_X86
  switch (ActiveVectorPath()) {
    case VectorPath::kAvx2:
      return Resample<ResampleJoinedAvx2>(frame, output, state);
    case VectorPath::kSsse3:
    case VectorPath::kSse2:
      return Resample<ResampleJoinedSse2>(frame, output, state);
    case VectorPath::kPortable:
      break;
  }
#endif
  return Resample<ResampleJoinedPortable>(frame, output, state);
}

uint32_t ResampleFrameReference(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
  return Resample<ResampleJoinedPortable>(frame, output, state);
}

}  // namespace ruv
