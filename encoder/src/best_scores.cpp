// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "best_scores.h"

#include <algorithm>
#include <array>
#include <functional>

#include "wide_kernels.h"

namespace ruv::encoder {
namespace {

// Also the number of floats in one 256-bit register, which LaneMaximaWide relies on.
constexpr size_t kFloorLanes = kMaxFloorCount;
using LaneMaxima = std::array<float, kFloorLanes>;

// Needs at least eight scores, which FloorOfBest checks first. Scores after the last whole group
// of eight are not read (of 20, positions 16 to 19); leaving them out can only lower the floor,
// never lift it too high.
LaneMaxima LaneMaximaPortable(const float* score, size_t size) {
  LaneMaxima lane{};
  std::copy(score, score + kFloorLanes, lane.begin());
  for (size_t k = kFloorLanes; k + kFloorLanes <= size; k += kFloorLanes) {
    for (size_t i = 0; i < kFloorLanes; ++i) lane[i] = std::max(lane[i], score[k + i]);
  }
  return lane;
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] LaneMaxima LaneMaximaWide(const float* score, size_t size) {
  // max_ps(s, m) is s > m ? s : m, std::max(m, s) above: the same choice.
  __m256 m = _mm256_loadu_ps(score);
  for (size_t k = kFloorLanes; k + kFloorLanes <= size; k += kFloorLanes) m = _mm256_max_ps(_mm256_loadu_ps(score + k), m);
  LaneMaxima lane;
  _mm256_storeu_ps(lane.data(), m);
  return lane;
}
#endif

}  // namespace

float FloorOfBest(const float* score, size_t size, size_t count) {
  if (size < kFloorLanes || count == 0 || count > kFloorLanes) return -1.0f;
#if RUV_ENCODER_WIDE_KERNELS
  LaneMaxima lane = WideKernels() ? LaneMaximaWide(score, size) : LaneMaximaPortable(score, size);
#else
  LaneMaxima lane = LaneMaximaPortable(score, size);
#endif
  // Descending order puts the count-th highest maximum at index count - 1; the rest stay unsorted.
  std::nth_element(lane.begin(), lane.begin() + static_cast<ptrdiff_t>(count - 1), lane.end(), std::greater<float>());
  return lane[count - 1];
}

std::vector<size_t> BestPositionsInOrder(const float* score, size_t size, size_t count) {
  count = std::min(count, size);
  std::vector<size_t> best(count);
  // At least `count` scores reach this floor, so skipping those below it cannot leave the list
  // short.
  const float floor = FloorOfBest(score, size, count);
  size_t kept = 0;
  // With a count of 0 the body must not run: best[kept - 1] would index before the start.
  for (size_t i = 0; i < size && count > 0; ++i) {
    if (score[i] < floor || (kept == count && !(score[i] > score[best[kept - 1]]))) continue;
    // Once full, the last place is reused and its entry drops out: for scores 3, 5, 4 and count 2,
    // best goes 0, then 1 0, then 1 2.
    size_t place = kept < count ? kept++ : kept - 1;
    for (; place > 0 && score[i] > score[best[place - 1]]; --place) best[place] = best[place - 1];
    best[place] = i;
  }
  best.resize(kept);
  return best;
}

}  // namespace ruv::encoder
