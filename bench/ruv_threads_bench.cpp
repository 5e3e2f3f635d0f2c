// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Throughput of independent decoders: N threads, each with its own decoder in
// its own workspace, decoding the same stream. Decoders share nothing but the
// read-only tables, so frames per second should grow with N up to the cores.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench_streams.h"
#include "ruv.h"

namespace ruv::bench {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

const CodedStream& SharedStream() {
  static const CodedStream stream = [] {
    RandomFrameOptions options;
    options.codingMode = 1;
    options.frames = 2000;
    return PackStream(1, RandomFrames(options));
  }();
  return stream;
}

// frames_per_s is summed over the threads: the total throughput of all of them.
void RuvDecodeThreads(benchmark::State& state) {
  const uint32_t rateOption = state.range(0) == 22050 ? RUV_RATE_22050 : RUV_RATE_8000;
  const CodedStream& stream = SharedStream();
  const RuvDecoderConfig config{rateOption, 0, 0, 1, 1, 0, 0};
  std::unique_ptr<void, FreeDeleter> workspace(
      std::aligned_alloc(RUV_WORKSPACE_ALIGNMENT, RUV_WORKSPACE_BYTES_CONVERTED + 4));
  std::vector<uint8_t> output(8 * RUV_MAX_FRAME_BYTES_22050);
  RuvDecoderHandle handle = nullptr;
  if (!workspace || RuvDecodeCreate(&handle, &config, workspace.get()) != RuvSuccess) {
    state.SkipWithError("RuvDecodeCreate failed");
    return;
  }
  size_t next = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const BlockSpan& block = stream.blocks[next];
    uint32_t bytes = 0, status = 0;
    const uint32_t result = RuvDecodeBlock(handle, stream.bytes.data() + block.offset, block.length,
                                           output.data(), &bytes, &status, 0);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
    frames += block.frames;
    next = next + 1 == stream.blocks.size() ? 0 : next + 1;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  RuvDecodeDestroy(handle);
}

// 1, 2, 4, ... threads up to the machine's cores, and the core count itself.
void ThreadCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < cores; n *= 2) b->Threads(n);
  b->Threads(cores);
}

BENCHMARK(RuvDecodeThreads)->Arg(8000)->Arg(22050)->ArgName("hz")->Apply(ThreadCounts)->UseRealTime();

}  // namespace
}  // namespace ruv::bench

// The user count is one unguarded global, so it is raised once here, before
// any benchmark thread starts, and lowered after they have all ended.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RuvDecodeHook();
  (void)ruv::bench::SharedStream();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RuvDecodeUnhook();
  return 0;
}
