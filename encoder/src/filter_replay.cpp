// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "filter_replay.h"

#include <algorithm>

#include "wide_kernels.h"

namespace ruv::encoder {
namespace {

// One value of every lane: a vector of the compiler's (GCC and clang), one
// 256-bit register in the AVX2 build, two 128-bit ones in the baseline, plain
// floats elsewhere; each lane's arithmetic is the same in every build.
typedef float Lanes __attribute__((vector_size(4 * kReplayLanes)));
static_assert(sizeof(Lanes) == sizeof(float) * kReplayLanes);
// A subframe's samples of every lane after the last kOrder of the one before.
using LaneHistory = std::array<Lanes, kOrder + kSub>;

[[gnu::always_inline]] inline std::array<float, kReplayLanes> ReplayedErrorsBody(const ReplaySetup& setup,
                                                                                 std::span<const float, kFrameLength> excitation,
                                                                                 std::span<const float, kFrameLength> speech) {
  LaneHistory y{};  // synthesis output
  LaneHistory d{};  // speech less output: the weighting filter's input
  LaneHistory w{};  // weighted error
  for (size_t k = 0; k < kOrder; ++k) {
    y[kOrder - 1 - k] = (Lanes{} + setup.synthesisMemory[k]);
    d[kOrder - 1 - k] = (Lanes{} + setup.weightingMemory.input[k]);
    w[kOrder - 1 - k] = (Lanes{} + setup.weightingMemory.output[k]);
  }
  Lanes energy{};
  for (size_t s = 0; s < kSubframes; ++s) {
    std::array<Lanes, kOrder> a;
    for (size_t k = 0; k < kOrder; ++k) {
      for (size_t lane = 0; lane < kReplayLanes; ++lane) a[k][lane] = setup.synthesis[s][k][lane];
    }
    const Polynomial& num = setup.weightingNumerator[s];
    const Polynomial& den = setup.weightingDenominator[s];
    for (size_t n = 0; n < kSub; ++n) {
      const size_t t = kOrder + n;
      // Oldest terms first, as FilterPoleZero does.
      Lanes out = (Lanes{} + excitation[s * kSub + n]);
      for (size_t k = kOrder; k >= 1; --k) out -= a[k - 1] * y[t - k];
      const Lanes difference = (Lanes{} + speech[s * kSub + n]) - out;
      Lanes weighted = difference;
      for (size_t k = kOrder; k >= 1; --k) weighted += num[k] * d[t - k] - den[k] * w[t - k];
      y[t] = out;
      d[t] = difference;
      w[t] = weighted;
      energy += weighted * weighted;
    }
    // The last kOrder samples become the next subframe's past.
    std::copy(y.end() - kOrder, y.end(), y.begin());
    std::copy(d.end() - kOrder, d.end(), d.begin());
    std::copy(w.end() - kOrder, w.end(), w.begin());
  }
  std::array<float, kReplayLanes> out{};
  for (size_t lane = 0; lane < kReplayLanes; ++lane) out[lane] = energy[lane];
  return out;
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] std::array<float, kReplayLanes> ReplayedErrorsWide(const ReplaySetup& setup, std::span<const float, kFrameLength> excitation,
                                                 std::span<const float, kFrameLength> speech) {
  return ReplayedErrorsBody(setup, excitation, speech);
}
#endif

}  // namespace

std::array<float, kReplayLanes> ReplayedErrors(const ReplaySetup& setup, std::span<const float, kFrameLength> excitation,
                                               std::span<const float, kFrameLength> speech) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return ReplayedErrorsWide(setup, excitation, speech);
#endif
  return ReplayedErrorsBody(setup, excitation, speech);
}

}  // namespace ruv::encoder
