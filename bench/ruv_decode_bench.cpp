// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The whole decoder through its C ABI: RuvDecodeBlock per coding mode, output
// rate and sample width, and RuvDecodeCreate per output rate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_streams.h"
#include "frame_counters.h"
#include "ruv.h"

namespace ruv::bench {
namespace {

constexpr uint32_t kStreamFrames = 2000;  // 60 s, cycled through block by block

uint32_t RateOption(int64_t hz) {
  return hz == 22050 ? RUV_RATE_22050 : hz == 11025 ? RUV_RATE_11025 : RUV_RATE_8000;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Workspace = std::unique_ptr<void, FreeDeleter>;

Workspace AllocateWorkspace(const RuvDecoderConfig& config) {
  uint32_t bytes = 0;
  if (RuvDecodeWorkSpaceNeeded(&bytes, &config) != RuvSuccess) return nullptr;
  return Workspace(std::aligned_alloc(RUV_WORKSPACE_ALIGNMENT, (bytes + 7u) / 8u * 8u));
}

// Decodes one block per iteration, going round a 60 s stream of random
// speech-like frames; the decoder carries its state on as in a real stream.
void RuvDecodeBlock(benchmark::State& state, uint32_t codingMode, Mode2Flags flags) {
  const uint32_t rateOption = RateOption(state.range(0));
  const uint32_t sampleFlags = state.range(1) == 8 ? RUV_FLAG_8BIT : 0u;
  RandomFrameOptions options;
  options.codingMode = codingMode;
  options.frames = kStreamFrames;
  options.mode2Flags = flags;
  const CodedStream stream = PackStream(codingMode, RandomFrames(options));

  RuvDecodeHook();
  const RuvDecoderConfig config{rateOption, sampleFlags, 0, 1, codingMode, 0, 0};
  Workspace workspace = AllocateWorkspace(config);
  RuvDecoderHandle handle = nullptr;
  if (!workspace || RuvDecodeCreate(&handle, &config, workspace.get()) != RuvSuccess) {
    state.SkipWithError("RuvDecodeCreate failed");
    RuvDecodeUnhook();
    return;
  }
  std::vector<uint8_t> output(8 * RUV_MAX_FRAME_BYTES_22050);
  size_t next = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const BlockSpan& block = stream.blocks[next];
    uint32_t bytes = 0;
    uint32_t status = 0;
    const uint32_t result = RuvDecodeBlock(handle, stream.bytes.data() + block.offset, block.length,
                                           output.data(), &bytes, &status, 0);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
    frames += block.frames;
    next = next + 1 == stream.blocks.size() ? 0 : next + 1;
  }
  SetFrameCounters(state, static_cast<double>(frames) / static_cast<double>(state.iterations()));
  RuvDecodeDestroy(handle);
  RuvDecodeUnhook();
}

void RatesAndWidths(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{8000, 22050, 11025}, {16, 8}})->ArgNames({"hz", "bits"});
}

BENCHMARK_CAPTURE(RuvDecodeBlock, mode0, 0u, Mode2Flags::kTypical)->Apply(RatesAndWidths);
BENCHMARK_CAPTURE(RuvDecodeBlock, mode1, 1u, Mode2Flags::kTypical)->Apply(RatesAndWidths);
BENCHMARK_CAPTURE(RuvDecodeBlock, mode2_typical, 2u, Mode2Flags::kTypical)->Apply(RatesAndWidths);
BENCHMARK_CAPTURE(RuvDecodeBlock, mode2_all, 2u, Mode2Flags::kAll)->Apply(RatesAndWidths);

// Builds a decoder over and over in the same workspace: the LSP interpolation
// tables, and for a converted rate the resampler's filter bank.
void RuvDecodeCreate(benchmark::State& state) {
  RuvDecodeHook();
  const RuvDecoderConfig config{RateOption(state.range(0)), 0, 0, 1, 1, 0, 0};
  Workspace workspace = AllocateWorkspace(config);
  if (!workspace) {
    state.SkipWithError("RuvDecodeWorkSpaceNeeded failed");
    RuvDecodeUnhook();
    return;
  }
  for (auto _ : state) {
    RuvDecoderHandle handle = nullptr;
    const uint32_t result = RuvDecodeCreate(&handle, &config, workspace.get());
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(handle);
    benchmark::ClobberMemory();
  }
  RuvDecodeUnhook();
}
BENCHMARK(RuvDecodeCreate)->Arg(8000)->Arg(22050)->Arg(11025)->ArgName("hz");

}  // namespace
}  // namespace ruv::bench

BENCHMARK_MAIN();
