// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The decoder's stages one at a time, on the data they meet in a real decode:
// random speech-like frames are run through the whole pipeline once, and each
// stage is then timed alone on the recorded inputs of its own step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "bench_frames.h"
#include "frame/bit_reader.h"
#include "frame/excitation.h"
#include "frame/frame_params.h"
#include "frame/frame_parser.h"
#include "frame/lpc_synthesis.h"
#include "frame/lsp_to_lpc.h"
#include "frame/pcm_output.h"
#include "frame_counters.h"
#include "resample/resample_frame.h"
#include "resample/resampler_design.h"
#include "ruv.h"
#include "ruv_stream/stream_writer.h"
#include "vector_paths.h"

namespace ruv::bench {
namespace {

constexpr uint32_t kFrames = 256;  // recorded frames, cycled through

// Frames packed back to back without block headers, as ParseFrame reads them.
std::vector<uint8_t> PackFrames(uint32_t codingMode, const std::vector<stream::FrameCodes>& frames) {
  stream::BitWriter writer;
  for (const auto& f : frames) stream::WriteFrame(writer, CodingModeOf(codingMode), f);
  std::vector<uint8_t> bytes = writer.TakeBytes();
  bytes.resize(bytes.size() + 4, 0);  // the parser's read-ahead stays inside the buffer
  return bytes;
}

// What each stage saw while the frames were decoded.
struct Recording {
  uint32_t codingMode = 1;
  std::vector<uint8_t> packed;                 // the frames' bits
  std::vector<LspIndices> lspIndex;            // per frame, as parsed
  std::vector<FrameParams> params;             // per frame, with its four LPC sets
  std::vector<std::array<int32_t, kFrameLength>> excitation;  // per frame, before synthesis
  std::vector<std::array<int32_t, kFrameLength>> speech;      // per frame, after synthesis
};

const LspInterpTable& InterpTable() {
  static const auto table = [] {
    auto t = std::make_unique<LspInterpTable>();
    BuildLspInterpTables(*t);
    return t;
  }();
  return *table;
}

// Decodes kFrames random frames of `codingMode` stage by stage, keeping every
// stage's input; `fractionalShare` of the subframes get a fractional lag.
const Recording& Record(uint32_t codingMode, double fractionalShare) {
  static std::map<std::pair<uint32_t, double>, std::unique_ptr<Recording>> cache;
  auto& slot = cache[{codingMode, fractionalShare}];
  if (slot) return *slot;
  slot = std::make_unique<Recording>();
  Recording& r = *slot;
  r.codingMode = codingMode;
  RandomFrameOptions options;
  options.codingMode = codingMode;
  options.frames = kFrames;
  options.fractionalLagShare = fractionalShare;
  r.packed = PackFrames(codingMode, RandomFrames(options));

  BitReader reader = MakeBitReader(r.packed.data(), static_cast<uint32_t>(r.packed.size()));
  LspIndices lsp{};
  LspIndices previous = {3, 6, 6, 6, 7, 3, 4, 3, 3, 4};
  FrameParams params{};
  uint32_t prevLagCode = 0;
  ExcitationHistory history{};
  SynthesisMemory memory{};
  for (uint32_t i = 0; i < kFrames; ++i) {
    ParseFrame(CodingModeOf(codingMode), FrameTarget{lsp, params, prevLagCode}, reader);
    r.lspIndex.push_back(lsp);
    LspToLpc(lsp, previous, InterpTable(), params.lpc);
    r.params.push_back(params);
    std::array<int32_t, kFrameLength> frame{};
    for (uint32_t s = 0; s < kSubframes; ++s) {
      BuildExcitation(SubframeSamples(frame.data() + s * kSubframeLength, kSubframeLength), history, params, s,
                      CodingModeOf(codingMode));
    }
    r.excitation.push_back(frame);
    for (uint32_t s = 0; s < kSubframes; ++s) {
      LpcSynthesis(params.lpc[s], memory, std::span<int32_t>(frame.data() + s * kSubframeLength, kSubframeLength));
    }
    r.speech.push_back(frame);
  }
  return r;
}

// One frame per iteration, read from the packed frames of the coding mode.
void ParseFrameBench(benchmark::State& state) {
  const auto mode = static_cast<uint32_t>(state.range(0));
  const Recording& r = Record(mode, 0.27);
  LspIndices lsp{};
  FrameParams params{};
  uint32_t prevLagCode = 0;
  BitReader reader = MakeBitReader(r.packed.data(), static_cast<uint32_t>(r.packed.size()));
  uint32_t frame = 0;
  for (auto _ : state) {
    ParseFrame(CodingModeOf(mode), FrameTarget{lsp, params, prevLagCode}, reader);
    benchmark::DoNotOptimize(params);
    benchmark::DoNotOptimize(lsp);
    if (++frame == kFrames) {
      frame = 0;
      reader = MakeBitReader(r.packed.data(), static_cast<uint32_t>(r.packed.size()));
    }
  }
  SetFrameCounters(state, 1.0);
}
BENCHMARK(ParseFrameBench)->Name("ParseFrame")->Arg(0)->Arg(1)->Arg(2)->ArgName("mode");

// One frame's four LPC sets per iteration.
void LspToLpcBench(benchmark::State& state) {
  const Recording& r = Record(1, 0.27);
  LspIndices previous = r.lspIndex.back();
  LpcSets lpc{};
  uint32_t frame = 0;
  for (auto _ : state) {
    LspToLpc(r.lspIndex[frame], previous, InterpTable(), lpc);
    benchmark::DoNotOptimize(lpc);
    frame = frame + 1 == kFrames ? 0 : frame + 1;
  }
  SetFrameCounters(state, 1.0);
}
BENCHMARK(LspToLpcBench)->Name("LspToLpc");

// One subframe's excitation per iteration, all lags whole samples or all with
// a fraction (the 40-tap interpolator, which has vector paths).
void BuildExcitationBench(benchmark::State& state, double fractionalShare, uint32_t mode) {
  const Recording& r = Record(mode, fractionalShare);
  ExcitationHistory history{};
  std::array<int32_t, kSubframeLength> out{};
  uint32_t frame = 0, subframe = 0;
  for (auto _ : state) {
    BuildExcitation(SubframeSamples(out), history, r.params[frame], subframe, CodingModeOf(mode));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++subframe == kSubframes) {
      subframe = 0;
      frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
  }
  SetFrameCounters(state, 1.0 / kSubframes);
}
BENCHMARK_CAPTURE(BuildExcitationBench, integer_lag_mode0, 0.0, 0u)->Name("BuildExcitation/integer_lag/mode:0");
BENCHMARK_CAPTURE(BuildExcitationBench, integer_lag_mode1, 0.0, 1u)->Name("BuildExcitation/integer_lag/mode:1");
BENCHMARK_CAPTURE(BuildExcitationBench, integer_lag_mode2, 0.0, 2u)->Name("BuildExcitation/integer_lag/mode:2");

// One subframe filtered per iteration. The excitation is copied in first
// (60 values, a small part of the filter's 600 multiply-adds), since the
// filter works in place.
void LpcSynthesisBench(benchmark::State& state) {
  const Recording& r = Record(1, 0.27);
  SynthesisMemory memory{};
  std::array<int32_t, kSubframeLength> samples{};
  uint32_t frame = 0, subframe = 0;
  for (auto _ : state) {
    const int32_t* source = r.excitation[frame].data() + subframe * kSubframeLength;
    std::copy_n(source, kSubframeLength, samples.begin());
    LpcSynthesis(r.params[frame].lpc[subframe], memory, samples);
    benchmark::DoNotOptimize(samples);
    benchmark::ClobberMemory();
    if (++subframe == kSubframes) {
      subframe = 0;
      frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
  }
  SetFrameCounters(state, 1.0 / kSubframes);
}

// One 240-sample frame converted per iteration.
void ResampleFrameBench(benchmark::State& state, RateOption rateOption) {
  const Recording& r = Record(1, 0.27);
  auto resampler = std::make_unique<ResamplerState>();
  ResamplerDesign(rateOption, resampler.get());
  std::array<uint8_t, RUV_MAX_FRAME_BYTES_22050> output{};
  uint32_t frame = 0;
  for (auto _ : state) {
    const uint32_t samples = ResampleFrame(std::span<const int32_t, kFrameLength>(r.speech[frame]), output.data(),
                                           *resampler);
    benchmark::DoNotOptimize(samples);
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
    frame = frame + 1 == kFrames ? 0 : frame + 1;
  }
  SetFrameCounters(state, 1.0);
}
// One 22050 Hz frame's 16-bit samples narrowed to dithered bytes per
// iteration, out of place so that every iteration sees samples.
void ConvertTo8BitBench(benchmark::State& state) {
  const Recording& r = Record(1, 0.27);
  auto resampler = std::make_unique<ResamplerState>();
  ResamplerDesign(RateOption::k22050, resampler.get());
  std::array<uint8_t, RUV_MAX_FRAME_BYTES_22050> samples{};
  const uint32_t count = ResampleFrame(std::span<const int32_t, kFrameLength>(r.speech[0]), samples.data(),
                                       *resampler);
  std::array<uint8_t, RUV_MAX_FRAME_BYTES_22050> bytes{};
  uint32_t dither = 0xFFFF;
  for (auto _ : state) {
    ConvertTo8Bit(dither, samples.data(), bytes.data(), count);
    benchmark::DoNotOptimize(bytes);
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state, 1.0);
}

// The stages with vector paths, once per path.
void RegisterPathBenchmarks() {
  using enum VectorPath;
  RegisterPerPath("BuildExcitation/fractional_lag/mode:1", {kPortable, kSse2, kSsse3, kAvx2}, BuildExcitationBench,
                  1.0, 1u);
  RegisterPerPath("LpcSynthesis", {kPortable, kSse2}, LpcSynthesisBench);
  RegisterPerPath("ResampleFrame/hz:22050", {kPortable, kSse2, kAvx2}, ResampleFrameBench, RateOption::k22050);
  RegisterPerPath("ResampleFrame/hz:11025", {kPortable, kSse2, kAvx2}, ResampleFrameBench, RateOption::k11025);
  RegisterPerPath("ConvertTo8Bit/hz:22050", {kPortable, kSse2}, ConvertTo8BitBench);
}

}  // namespace
}  // namespace ruv::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ruv::bench::RegisterPathBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
