#include "resample/resample_frame.h"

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

#if RUV_SIMD_X86
// The seven halved pair sums of one output, spread over four lanes: two 8-lane
// multiply-adds form exactly the pair sums (the padding lanes meet zero taps).
inline __m128i HalvedPairSumsSse2(const int16_t* oldest, const std::array<int16_t, kResamplerRowStride>& taps) {
  const auto* in = reinterpret_cast<const __m128i*>(oldest);
  const auto* t = reinterpret_cast<const __m128i*>(taps.data());
  const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(in), _mm_loadu_si128(t)), 1);
  const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(in + 1), _mm_loadu_si128(t + 1)), 1);
  return _mm_add_epi32(low, high);
}

// Finishes four outputs at once: lane sums, Q15 with rounding, saturation to
// 16 bits (the pack saturates), stored as four little-endian samples.
inline void StoreFourOutputsSse2(const __m128i (&sums)[4], uint8_t* output) {
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
  const __m128i totals = _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
  // |total| stays far below 2^31, so adding the half step cannot overflow.
  const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(totals, _mm_set1_epi32(1 << 13)), 14);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(output), _mm_packs_epi32(rounded, rounded));
}
#endif

void Store16(uint8_t* output, uint32_t index, int32_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  output[2 * index] = static_cast<uint8_t>(bits & 0xFF);
  output[2 * index + 1] = static_cast<uint8_t>(bits >> 8);
}

template <bool kUseSimd>
uint32_t ResampleJoined(const JoinedInput& joined, uint8_t* output, ResamplerState& state) {
  // P, the newest sample under the filter, starts at the frame's first sample
  // and ends one past its last; the first output of a frame comes before any
  // advance, and each advance follows the row of the output after it.
  uint32_t position = kResamplerHistory;
  uint32_t row = state.row;
  uint32_t count = 0;
  auto advance = [&] {
    row = row + 1 == kResamplerRows ? 0 : row + 1;
    position += state.step[row];
  };
#if RUV_SIMD_X86
  if constexpr (kUseSimd) {
    // Groups of four while all four fall inside the frame (P grows by at most one per output).
    while (position + 3 < kJoinedLength) {
      __m128i sums[4];
      for (__m128i& sum : sums) {
        sum = HalvedPairSumsSse2(joined.data() + position - kResamplerHistory, state.taps[row]);
        advance();
      }
      StoreFourOutputsSse2(sums, output + 2 * count);
      count += 4;
    }
  }
#endif
  while (position < kJoinedLength) {
    Store16(output, count++, FilterOutputScalar(joined.data() + position - kResamplerHistory, state.taps[row]));
    advance();
  }
  state.row = row;
  return count;
}

template <bool kUseSimd>
uint32_t Resample(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
  JoinedInput joined;
  for (int i = 0; i < kResamplerHistory; ++i) joined[i] = static_cast<int16_t>(state.history[i]);
  for (uint32_t i = 0; i < kInputLength; ++i) joined[kResamplerHistory + i] = static_cast<int16_t>(frame[i]);
  joined[kJoinedLength] = joined[kJoinedLength + 1] = joined[kJoinedLength + 2] = 0;
  const uint32_t count = ResampleJoined<kUseSimd>(joined, output, state);
  for (int i = 0; i < kResamplerHistory; ++i) state.history[i] = frame[kInputLength - kResamplerHistory + i];
  return count;
}

}  // namespace

uint32_t ResampleFrame(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
#if RUV_SIMD_X86
  if (ActiveVectorPath() != VectorPath::kPortable) return Resample<true>(frame, output, state);
#endif
  return Resample<false>(frame, output, state);
}

uint32_t ResampleFrameReference(std::span<const int32_t, 240> frame, uint8_t* output, ResamplerState& state) {
  return Resample<false>(frame, output, state);
}

}  // namespace ruv
