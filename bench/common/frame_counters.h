// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Counters that put every benchmark on the scale of the codec: the time per
// 30 ms frame of audio and the speed as a multiple of real time.
#pragma once

#include <benchmark/benchmark.h>

namespace ruv::bench {

// `framesPerIteration` 30 ms frames of audio are decoded per iteration (a
// quarter for a stage that works on one subframe). Adds
//   frame_time: seconds per frame (shown as e.g. 6.5us), and
//   audio_s:    seconds of audio per second of work, the multiple of real
//               time (shown as e.g. 4.6k/s).
inline void SetFrameCounters(benchmark::State& state, double framesPerIteration) {
  using benchmark::Counter;
  state.counters["frame_time"] =
      Counter(framesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["audio_s"] = Counter(framesPerIteration * 0.030, Counter::kIsIterationInvariantRate);
}

}  // namespace ruv::bench
