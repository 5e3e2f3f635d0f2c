// The golden-vector check shared by the runners: every stream under
// tests/vectors/streams decoded at every output rate, width and silence choice
// must give the stored checksum. Any change that moves one output bit fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ruv.h"

#ifndef RUV_VECTOR_DIR
#error "RUV_VECTOR_DIR must name the folder of the vector streams"
#endif

namespace ruv::vectors {

struct Vector {
  std::string name;
  uint32_t mode;
  std::vector<size_t> blockLengths;
};

inline std::vector<Vector> ReadManifest(const std::string& dir) {
  std::vector<Vector> vectors;
  std::ifstream in(dir + "/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Vector v;
    std::string lengths;
    fields >> v.name >> v.mode >> lengths;
    std::istringstream list(lengths);
    for (std::string item; std::getline(list, item, ',');) v.blockLengths.push_back(std::stoul(item));
    vectors.push_back(v);
  }
  return vectors;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FNV-1a, 64 bits, over the decoded bytes and every call's results.
struct Checksum {
  uint64_t h = 14695981039346656037ull;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Add(b, 4);
  }
};

struct Decoding {
  uint32_t rateOption, flags, silenceWanted;
  std::string Key(const std::string& name) const {
    return name + " rate" + std::to_string(rateOption) + (flags ? " 8bit" : " 16bit") + " silence" +
           std::to_string(silenceWanted);
  }
};

inline uint64_t DecodeVector(const Vector& v, const std::vector<uint8_t>& bytes, const Decoding& d) {
  RuvDecoderConfig config{d.rateOption, d.flags, 0, 1, v.mode, 0, 0};
  uint32_t size = 0;
  EXPECT_EQ(RuvDecodeWorkSpaceNeeded(&size, &config), 0u);
  std::vector<uint64_t> workspace(size / 8 + 1);
  RuvDecoderHandle handle = nullptr;
  EXPECT_EQ(RuvDecodeCreate(&handle, &config, workspace.data()), 0u);
  Checksum sum;
  std::vector<uint8_t> output(255 * 1324);
  size_t offset = 19;
  for (size_t length : v.blockLengths) {
    uint32_t outputBytes = 0, blockStatus = 0;
    const uint32_t status = RuvDecodeBlock(handle, bytes.data() + offset, static_cast<uint32_t>(length),
                                           output.data(), &outputBytes, &blockStatus, d.silenceWanted);
    sum.Add(status);
    sum.Add(outputBytes);
    sum.Add(blockStatus);
    sum.Add(output.data(), outputBytes);
    offset += length;
  }
  EXPECT_EQ(offset, bytes.size()) << v.name << ": manifest and stream disagree";
  RuvDecodeDestroy(handle);
  return sum.h;
}

// Decodes every vector and compares each checksum with golden.txt; with
// `update` it rewrites golden.txt instead.
inline void CheckGoldenVectors(bool update) {
  const std::string dir = RUV_VECTOR_DIR;
  const std::vector<Vector> vectors = ReadManifest(dir);
  if (vectors.empty()) GTEST_SKIP() << "no vector streams in " << dir;
  std::map<std::string, std::string> golden;
  {
    std::ifstream in(dir + "/golden.txt");
    std::string line;
    while (std::getline(in, line)) {
      const size_t split = line.rfind(' ');
      if (split != std::string::npos && line[0] != '#') golden[line.substr(0, split)] = line.substr(split + 1);
    }
  }
  std::ostringstream rewritten;
  rewritten << "# decoding (stream, output rate option, width, silenceWanted) -> FNV-1a 64 of results and PCM\n";
  RuvDecodeHook();
  for (const Vector& v : vectors) {
    const std::vector<uint8_t> bytes = ReadFile(dir + "/" + v.name);
    ASSERT_FALSE(bytes.empty()) << v.name;
    for (uint32_t rate : {0u, 4u, 5u}) {
      for (uint32_t flags : {0u, 0x2000u}) {
        for (uint32_t silence : {0u, 1u}) {
          const Decoding d{rate, flags, silence};
          char hex[17];
          std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(DecodeVector(v, bytes, d)));
          rewritten << d.Key(v.name) << ' ' << hex << '\n';
          if (!update) {
            EXPECT_EQ(golden[d.Key(v.name)], hex) << d.Key(v.name);
          }
        }
      }
    }
  }
  RuvDecodeUnhook();
  if (update) std::ofstream(dir + "/golden.txt") << rewritten.str();
}

}  // namespace ruv::vectors
