// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// What the ruvfile tests share: the committed streams, a reference decode
// that takes block lengths from the vector manifest, and callback sources.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ruv.h"
#include "ruvfile.h"

namespace ruvfile_test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct VectorStream {
  std::string name;
  uint32_t mode = 0;
  std::vector<size_t> blockLengths;
  std::vector<uint8_t> bytes;
};

// The vectors with the block lengths the manifest states.
inline std::vector<VectorStream> VectorStreams() {
  std::vector<VectorStream> streams;
  const std::string dir = RUV_VECTOR_DIR;
  std::ifstream in(dir + "/manifest.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    VectorStream v;
    std::string lengths;
    fields >> v.name >> v.mode >> lengths;
    std::istringstream list(lengths);
    for (std::string item; std::getline(list, item, ',');) v.blockLengths.push_back(std::stoul(item));
    v.bytes = ReadBytes(dir + "/" + v.name);
    streams.push_back(v);
  }
  return streams;
}

inline uint32_t RateOptionOf(uint32_t rate) { return rate == 22050 ? 4u : rate == 11025 ? 5u : 0u; }

// The stream decoded by hand from the manifest's block lengths.
inline std::vector<uint8_t> ReferenceDecode(const VectorStream& v, uint32_t rate, uint32_t bits, bool silence) {
  RuvDecoderConfig config{RateOptionOf(rate), bits == 8 ? RUV_FLAG_8BIT : 0u, 0, 1, v.mode, 0, 0};
  RuvDecodeHook();
  uint32_t size = 0;
  EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
  std::vector<uint64_t> workspace(size / 8 + 1);
  RuvDecoderHandle handle = nullptr;
  EXPECT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), 0u);
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> area(255 * 1324);
  size_t offset = RUV_STREAM_HEADER_BYTES;
  for (size_t length : v.blockLengths) {
    uint32_t outputBytes = 0, blockStatus = 0;
    EXPECT_EQ(RuvDecodeBlock(handle, v.bytes.data() + offset, uint32_t(length), area.data(), &outputBytes,
                             &blockStatus, silence ? 1u : 0u),
              0u);
    pcm.insert(pcm.end(), area.begin(), area.begin() + outputBytes);
    offset += length;
  }
  RuvDecodeDestroy(handle);
  RuvDecodeUnhook();
  return pcm;
}

// A read callback over a byte vector: at most `step` bytes a call, a seek if asked.
struct ChunkReader {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t step = 4096;
  size_t position = 0;
  size_t reads = 0;

  static int64_t Read(void* user, void* buffer, size_t want) {
    auto* r = static_cast<ChunkReader*>(user);
    ++r->reads;
    const size_t n = std::min({want, r->step, r->bytes->size() - r->position});
    std::memcpy(buffer, r->bytes->data() + r->position, n);
    r->position += n;
    return int64_t(n);
  }
  static int32_t Seek(void* user, uint64_t offset) {
    auto* r = static_cast<ChunkReader*>(user);
    if (offset > r->bytes->size()) return 1;
    r->position = size_t(offset);
    return 0;
  }
  RuvFileCallbacks Callbacks(bool seekable) { return {Read, seekable ? Seek : nullptr, this}; }
};

// Decodes everything with RuvFileDecodeNext, checking each block's size against the table.
inline std::vector<uint8_t> DecodeByBlocks(RuvFile* file, int32_t* last = nullptr) {
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> area(RUVFILE_MAX_BLOCK_BYTES);
  RuvFileInfo info{};
  RuvFileInfoGet(file, &info);
  const uint32_t rateIndex = info.outputRate == 8000 ? 0 : info.outputRate == 11025 ? 1 : 2;
  for (;;) {
    size_t written = 0;
    RuvFileBlock block{};
    const int32_t status = RuvFileDecodeNext(file, area.data(), area.size(), &written, &block);
    if (status != RUVFILE_OK) {
      if (last != nullptr) *last = status;
      break;
    }
    EXPECT_EQ(written, size_t{block.samples[rateIndex]} * info.sampleBits / 8) << "block at " << block.byteOffset;
    pcm.insert(pcm.end(), area.begin(), area.begin() + written);
  }
  return pcm;
}

// FNV-1a 64 of the bytes, as hex.
inline std::string Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace ruvfile_test
