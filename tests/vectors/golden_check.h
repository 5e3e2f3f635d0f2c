// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The golden-vector check itself, without a test framework, so that a plain
// runner (check_vectors.cpp, used on foreign CPUs under an emulator) and the
// GoogleTest runners share it: every stream under tests/vectors/streams
// decoded at every output rate, width and silence choice must give the
// stored checksum. Any change that moves one output bit fails.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ruv.h"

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

// golden.txt: "KEY checksum" lines, where KEY is Decoding::Key.
inline std::map<std::string, std::string> ReadGolden(const std::string& dir) {
  std::map<std::string, std::string> golden;
  std::ifstream in(dir + "/golden.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t split = line.rfind(' ');
    if (split != std::string::npos && line[0] != '#') golden[line.substr(0, split)] = line.substr(split + 1);
  }
  return golden;
}

// FNV-1a, 64 bits, over the decoded bytes and every call's results; numbers
// enter as little-endian bytes, so the sum is the same on every CPU.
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

// The checksum of one decoding of `v`; calls that fail add to `errors`.
inline uint64_t DecodeVector(const Vector& v, const std::vector<uint8_t>& bytes, const Decoding& d,
                             std::vector<std::string>& errors) {
  RuvDecoderConfig config{d.rateOption, d.flags, 0, 1, v.mode, 0, 0};
  uint32_t size = 0;
  if (RuvDecodeWorkSpaceNeeded(&size, &config) != RuvSuccess) errors.push_back(d.Key(v.name) + ": workspace size");
  std::vector<uint64_t> workspace(size / 8 + 1);
  RuvDecoderHandle handle = nullptr;
  if (RuvDecodeCreate(&handle, &config, workspace.data()) != RuvSuccess) {
    errors.push_back(d.Key(v.name) + ": RuvDecodeCreate failed");
  }
  Checksum sum;
  std::vector<uint8_t> output(RUV_MAX_COUNTED_FRAMES * RUV_MAX_FRAME_BYTES_22050);
  size_t offset = RUV_STREAM_HEADER_BYTES;
  for (size_t length : v.blockLengths) {
    if (offset + length > bytes.size()) break;
    uint32_t outputBytes = 0, blockStatus = 0;
    const uint32_t status = RuvDecodeBlock(handle, bytes.data() + offset, static_cast<uint32_t>(length),
                                           output.data(), &outputBytes, &blockStatus, d.silenceWanted);
    sum.Add(status);
    sum.Add(outputBytes);
    sum.Add(blockStatus);
    sum.Add(output.data(), outputBytes);
    offset += length;
  }
  if (offset != bytes.size()) errors.push_back(v.name + ": manifest and stream disagree");
  RuvDecodeDestroy(handle);
  return sum.h;
}

struct GoldenRun {
  size_t decodings = 0;                 // 0: no vectors found
  std::vector<std::string> mismatches;  // "KEY: got X, golden Y"
  std::vector<std::string> errors;      // failed calls, unreadable or inconsistent vectors
  std::string rewritten;                // golden.txt as this run decoded it
};

// Decodes every vector of `dir` in every way and compares with golden.txt.
inline GoldenRun RunGoldenVectors(const std::string& dir) {
  GoldenRun run;
  const std::vector<Vector> vectors = ReadManifest(dir);
  std::map<std::string, std::string> golden = ReadGolden(dir);
  run.rewritten = "# decoding (stream, output rate option, width, silenceWanted) -> FNV-1a 64 of results and PCM\n";
  RuvDecodeHook();
  for (const Vector& v : vectors) {
    const std::vector<uint8_t> bytes = ReadFile(dir + "/" + v.name);
    if (bytes.empty()) {
      run.errors.push_back(v.name + ": cannot read the stream");
      continue;
    }
    for (uint32_t rate : {RUV_RATE_8000, RUV_RATE_22050, RUV_RATE_11025}) {
      for (uint32_t flags : {0u, RUV_FLAG_8BIT}) {
        for (uint32_t silence : {0u, 1u}) {
          const Decoding d{rate, flags, silence};
          char hex[17];
          std::snprintf(hex, sizeof hex, "%016llx",
                        static_cast<unsigned long long>(DecodeVector(v, bytes, d, run.errors)));
          run.rewritten += d.Key(v.name) + ' ' + hex + '\n';
          ++run.decodings;
          if (golden[d.Key(v.name)] != hex) {
            run.mismatches.push_back(d.Key(v.name) + ": got " + hex + ", golden " + golden[d.Key(v.name)]);
          }
        }
      }
    }
  }
  RuvDecodeUnhook();
  return run;
}

}  // namespace ruv::vectors
