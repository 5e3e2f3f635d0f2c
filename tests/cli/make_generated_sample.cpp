// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Writes samples/generated.ruv: about three seconds of a synthetic voice in
// coding mode 0 (tagged), made of pitch glides separated by silent blocks, so
// that the demo and the tool have a stream before real speech samples exist.
//   make_generated_sample OUT
#include <cstdio>
#include <vector>

#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace {

using ruv::stream::BlockKind;
using ruv::stream::FrameCodes;

constexpr uint32_t kMode = 0;

uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// One voiced frame: a steady vowel-like envelope, a pitch lag gliding with
// `step`, strong pitch gain, quiet codebook excitation of random sign.
FrameCodes VoicedFrame(uint32_t syllable, uint32_t step, uint32_t& seed) {
  FrameCodes codes;
  const uint32_t shift = syllable % 3;
  codes.lsp = {2, static_cast<uint32_t>(5 + shift), 7, static_cast<uint32_t>(8 - shift), 8, 4, 4, 3, 4, 4};
  const uint32_t lag = 110 + 4 * step + 10 * shift;  // absolute lag code, roughly 120 to 170 Hz
  codes.lagCode = {lag, 31, lag + 2, 31};             // relative code 31 repeats the absolute one
  codes.pitchGainCode = {22, 22, 23, 22};             // about 0.95
  for (int s = 0; s < 4; ++s) {
    codes.codebookACode[s] = Next(seed) % 512;
    codes.codebookBCode[s] = Next(seed) % 512;
    codes.codebookAGainCode[s] = (Next(seed) & 1) ? 20 : 11;  // +512 or -512
    codes.codebookBGainCode[s] = (Next(seed) & 1) ? 19 : 12;  // +280 or -280
  }
  return codes;
}

// A pause: no pitch, the smallest codebook gains.
FrameCodes QuietFrame(uint32_t& seed) {
  FrameCodes codes;
  codes.lsp = {3, 6, 6, 6, 7, 3, 4, 3, 3, 4};
  codes.pitchGainCode = {6, 6, 6, 6};  // gain 0
  for (int s = 0; s < 4; ++s) {
    codes.codebookACode[s] = Next(seed) % 512;
    codes.codebookBCode[s] = Next(seed) % 512;
    codes.codebookAGainCode[s] = 16;
    codes.codebookBGainCode[s] = 15;
  }
  return codes;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& block) {
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_generated_sample OUT\n");
    return 2;
  }
  uint32_t seed = 2026;
  const auto header = ruv::stream::MakeStreamHeader(ruv::stream::TaggedExtraFields(kMode));
  std::vector<uint8_t> stream(header.begin(), header.end());
  for (uint32_t syllable = 0; syllable < 4; ++syllable) {
    for (uint32_t block = 0; block < 2; ++block) {
      std::vector<FrameCodes> frames;
      for (uint32_t f = 0; f < 8; ++f) frames.push_back(VoicedFrame(syllable, block * 8 + f, seed));
      Append(stream, ruv::stream::MakeBlock(BlockKind::kEightFrames, ruv::CodingModeOf(kMode), frames));
    }
    std::vector<FrameCodes> pause;
    for (uint32_t f = 0; f < 8; ++f) pause.push_back(QuietFrame(seed));
    Append(stream, ruv::stream::MakeBlock(BlockKind::kSilent, ruv::CodingModeOf(kMode), pause));
  }
  std::vector<FrameCodes> tail;
  for (uint32_t f = 0; f < 5; ++f) tail.push_back(VoicedFrame(4, f, seed));
  Append(stream, ruv::stream::MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(kMode), tail));
  stream.push_back(ruv::stream::kEndOfStreamByte);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(stream.data(), 1, stream.size(), out) != stream.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "make_generated_sample: cannot write %s\n", argv[1]);
    return 3;
  }
  return 0;
}
