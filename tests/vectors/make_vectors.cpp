// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Writes the golden-vector streams: random frames in every coding mode, with
// silent, counted, frameless and end-of-stream blocks in between, and a
// manifest of block lengths. Deterministic: running it again gives the same files.
//   make_vectors OUTPUT_DIR
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ruv_stream/stream_tag.h"
#include "ruv_stream/stream_writer.h"

namespace {

using ruv::stream::BlockKind;
using ruv::stream::FrameCodes;

// Random codes; `plausible` keeps LSP indices rising and gains moderate, like speech.
FrameCodes RandomFrame(std::mt19937& rng, bool plausible) {
  // One draw of the generator per call, cut to its low n bits; n must stay below 32 for the shift.
  auto bits = [&](uint32_t n) { return static_cast<uint32_t>(rng()) & ((1u << n) - 1); };
  FrameCodes c;
  constexpr uint32_t kLspBits[10] = {3, 4, 4, 4, 4, 3, 3, 3, 3, 3};
  // Plausible indices stay within one of the middle: 3 to 5 for 3 bits, 7 to 9 for 4 bits.
  for (int j = 0; j < 10; ++j) c.lsp[j] = plausible ? (1u << kLspBits[j]) / 2 + bits(1) - bits(1) : bits(kLspBits[j]);
  for (int s = 0; s < 4; ++s) {
    c.lagCode[s] = bits(s % 2 ? 6 : 8);
    c.pitchGainCode[s] = plausible ? 8 + bits(3) : bits(5);
    c.fixedPresent[s] = bits(1);
    c.codebookACode[s] = bits(9);
    c.codebookAGainCode[s] = plausible ? 10 + bits(3) + 4 * bits(1) : bits(5);
    c.codebookBCode[s] = bits(9);
    c.codebookBGainCode[s] = plausible ? 12 + bits(3) : bits(5);
  }
  return c;
}

std::vector<FrameCodes> Frames(std::mt19937& rng, size_t n, bool plausible) {
  std::vector<FrameCodes> frames;
  for (size_t i = 0; i < n; ++i) frames.push_back(RandomFrame(rng, plausible));
  return frames;
}

// A stream and the lengths of its blocks. A block must go in through Add, or DecodeVector, which
// walks the lengths, loses its place in the bytes.
struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> blockLengths;
  void Add(const std::vector<uint8_t>& block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
    blockLengths.push_back(block.size());
  }
};

// One seeded generator feeds all blocks in turn, so adding, removing or moving a block with frames
// changes the frames of those after it, and the golden checksums with them.
Stream MakeStream(uint32_t mode, uint32_t seed, bool plausible) {
  std::mt19937 rng(seed);
  Stream s;
  const auto header = ruv::stream::MakeStreamHeader(ruv::stream::TaggedExtraFields(mode));
  // The header goes in without Add, since the manifest's lengths start at the first block and
  // DecodeVector skips the header itself.
  s.bytes.assign(header.begin(), header.end());
  s.Add(ruv::stream::MakeBlock(BlockKind::kEightFrames, ruv::CodingModeOf(mode), Frames(rng, 8, plausible)));
  // A silent block carries eight frames as well, and the blocks after it show what state either
  // silence choice leaves behind.
  s.Add(ruv::stream::MakeBlock(BlockKind::kSilent, ruv::CodingModeOf(mode), Frames(rng, 8, plausible)));
  s.Add(ruv::stream::MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(mode), Frames(rng, 3, plausible)));
  s.Add({0x80});  // a block type without frames
  s.Add(ruv::stream::MakeBlock(BlockKind::kEightFrames, ruv::CodingModeOf(mode), Frames(rng, 8, plausible)));
  s.Add(ruv::stream::MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(mode), {}));
  s.Add(ruv::stream::MakeBlock(BlockKind::kSilent, ruv::CodingModeOf(mode), Frames(rng, 8, plausible)));
  s.Add(ruv::stream::MakeBlock(BlockKind::kCounted, ruv::CodingModeOf(mode), Frames(rng, 1, plausible)));
  // Recorded as a block of one byte, so its decoder results enter the checksum too.
  s.Add({ruv::stream::kEndOfStreamByte});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vectors OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::ofstream manifest(dir + "/manifest.txt");
  manifest << "# stream coding-mode block-lengths (the first block follows the 19-byte header)\n";
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (bool plausible : {false, true}) {
      const std::string name = "mode" + std::to_string(mode) + (plausible ? "-speechlike" : "-random") + ".ruv";
      // Seeds are distinct per file: mode 1 gives 1010 for random and 1011 for speechlike.
      const Stream s = MakeStream(mode, 1000 + mode * 10 + (plausible ? 1 : 0), plausible);
      std::ofstream(dir + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
      manifest << name << ' ' << mode;
      // Space before the first length, commas between the rest: ReadManifest takes the list as one
      // field without spaces and splits it at the commas.
      for (size_t i = 0; i < s.blockLengths.size(); ++i) manifest << (i ? ',' : ' ') << s.blockLengths[i];
      manifest << '\n';
    }
  }
  return 0;
}
