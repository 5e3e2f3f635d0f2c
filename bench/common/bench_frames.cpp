// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "bench_frames.h"

#include <algorithm>
#include <array>

#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace ruv::bench {
namespace {

// splitmix64: a small generator whose output is the same on every platform
// and standard library, so that a seed names the same stream everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi]; the modulo bias is far below anything a benchmark sees.
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(Next() % (hi - lo + 1)); }
  // True with probability p.
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

 private:
  uint64_t state_;
};

// LSP indices the decoder starts from; speech-like frames stay near them.
constexpr std::array<uint32_t, 10> kStartLspIndex = {3, 6, 6, 6, 7, 3, 4, 3, 3, 4};
constexpr std::array<uint32_t, 10> kLspLevels = {8, 16, 16, 16, 16, 8, 8, 8, 8, 8};
// Pitch gain codes 5..22 span about -0.23 to 1.02.
constexpr uint32_t kPitchGainCodeLow = 5;
constexpr uint32_t kPitchGainCodeHigh = 22;

// Whether lag code x selects a lag with a fraction: codes 0..17 and 50..187
// step by thirds, 18..49 by quarters, 188..255 by whole samples.
constexpr bool LagHasFraction(uint32_t x) {
  if (x < 18) return x % 3 != 0;
  if (x < 50) return (x - 18) % 4 != 0;
  if (x < 188) return (x - 50) % 3 != 0;
  return false;
}

// First code of the 64-code window that a relative lag code indexes after the
// absolute code p: 31 below p, kept inside 0..255.
constexpr uint32_t RelativeWindowStart(uint32_t p) {
  if (p >= 224) return 192;
  return p > 31 ? p - 31 : 0;
}

// The highest absolute code whose relative window still holds a fractional
// lag: code 218's window starts at 187, the last fractional code; the next
// window starts at 188, where whole-sample lags begin.
constexpr uint32_t kLastCodeBeforeWholeWindows = 218;
static_assert(LagHasFraction(RelativeWindowStart(kLastCodeBeforeWholeWindows)) &&
              RelativeWindowStart(kLastCodeBeforeWholeWindows + 1) == 188);

// Picks a lag code in [first, first + count) of the wanted kind (fractional
// or whole); falls back to any code when the window holds none of that kind.
uint32_t PickLag(Random& random, uint32_t first, uint32_t count, bool fractional) {
  std::array<uint32_t, 256> candidates{};
  uint32_t n = 0;
  for (uint32_t x = first; x < first + count; ++x) {
    if (LagHasFraction(x) == fractional) candidates[n++] = x;
  }
  if (n == 0) return random.Between(first, first + count - 1);
  return candidates[random.Between(0, n - 1)];
}

}  // namespace

std::vector<stream::FrameCodes> RandomFrames(const RandomFrameOptions& options) {
  Random random(options.seed);
  std::vector<stream::FrameCodes> frames(options.frames);
  for (stream::FrameCodes& f : frames) {
    for (int j = 0; j < 10; ++j) {
      const uint32_t lo = kStartLspIndex[j] == 0 ? 0 : kStartLspIndex[j] - 1;
      const uint32_t hi = std::min(kStartLspIndex[j] + 1, kLspLevels[j] - 1);
      f.lsp[j] = random.Between(lo, hi);
    }
    std::array<bool, 4> fractional{};
    for (bool& x : fractional) x = random.Chance(options.fractionalLagShare);
    uint32_t absolute = 0;
    for (int s = 0; s < 4; ++s) {
      if (s % 2 == 0) {
        // Above code 218 the window of the next relative code holds no
        // fractional lag; keep below it when the next subframe wants one.
        absolute = PickLag(random, 0, fractional[s + 1] ? kLastCodeBeforeWholeWindows + 1 : 256, fractional[s]);
        f.lagCode[s] = absolute;
      } else {
        const uint32_t start = RelativeWindowStart(absolute);
        f.lagCode[s] = PickLag(random, start, 64, fractional[s]) - start;
      }
      f.pitchGainCode[s] = random.Between(kPitchGainCodeLow, kPitchGainCodeHigh);
      f.fixedPresent[s] = options.mode2Flags == Mode2Flags::kAll ? 1u : (random.Chance(0.75) ? 1u : 0u);
      f.codebookACode[s] = random.Between(0, 511);
      f.codebookAGainCode[s] = random.Between(0, 31);
      f.codebookBCode[s] = random.Between(0, 511);
      f.codebookBGainCode[s] = random.Between(0, 31);
    }
  }
  return frames;
}

uint64_t CodedStream::CodedBytes() const {
  return bytes.size() > stream::kStreamHeaderBytes ? bytes.size() - stream::kStreamHeaderBytes : 0;
}

CodedStream PackStream(uint32_t codingMode, std::span<const stream::FrameCodes> frames) {
  CodedStream out;
  out.codingMode = codingMode;
  const auto header = stream::MakeStreamHeader(stream::TaggedExtraFields(codingMode));
  out.bytes.assign(header.begin(), header.end());
  for (size_t first = 0; first < frames.size(); first += stream::kFramesPerBlock) {
    const size_t count = std::min<size_t>(stream::kFramesPerBlock, frames.size() - first);
    const auto kind = count == stream::kFramesPerBlock ? stream::BlockKind::kEightFrames
                                                       : stream::BlockKind::kCounted;
    const std::vector<uint8_t> block = stream::MakeBlock(kind, CodingModeOf(codingMode), frames.subspan(first, count));
    out.blocks.push_back({static_cast<uint32_t>(out.bytes.size()), static_cast<uint32_t>(block.size()),
                          static_cast<uint32_t>(count)});
    out.bytes.insert(out.bytes.end(), block.begin(), block.end());
    out.frames += static_cast<uint32_t>(count);
  }
  out.bytes.push_back(stream::kEndOfStreamByte);
  return out;
}

}  // namespace ruv::bench
