// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "clip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace ruv::peers {
namespace {

// Supplies 16-bit samples at 8000 Hz, either from a file or computed. The loader reads the whole
// file into memory, tells RIFF/WAVE from headerless data by the first 12 bytes, and walks the
// chunks until it reaches the data. The little-endian helpers do no bounds checks, so callers must
// test the range first.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

// The size test keeps the subtraction from wrapping. The match is case-sensitive.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
  std::vector<int16_t> samples((end - begin) / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Going through uint16_t keeps the bit pattern: bytes FF FF give 65535, which becomes -1.
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(Le16(bytes, begin + 2 * i)));
  }
  return samples;
}

}  // namespace

ClipResult LoadClip(const std::string& path) {
  ClipResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = path + ": cannot open the clip";
    return result;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const bool riff = bytes.size() >= 12 && std::string(bytes.begin(), bytes.begin() + 4) == "RIFF" &&
                    std::string(bytes.begin() + 8, bytes.begin() + 12) == "WAVE";
  if (!riff) {
    if (EndsWith(path, ".wav")) {
      result.error = path + ": not a RIFF/WAVE file";
      return result;
    }
    // Clearing the lowest bit drops an odd last byte, which is half a sample.
    result.samples = Samples(bytes, 0, bytes.size() & ~size_t{1});
    return result;
  }
  bool formatSeen = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const size_t size = Le32(bytes, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      const uint32_t format = Le16(bytes, body), channels = Le16(bytes, body + 2);
      const uint32_t rate = Le32(bytes, body + 4), bits = Le16(bytes, body + 14);
      if ((format != 1 && format != 0xFFFE) || channels != 1 || rate != 8000 || bits != 16) {
        result.error = path + ": needs 16-bit PCM, mono, 8000 Hz (convert with: sox IN -b 16 -c 1 -r 8000 OUT.wav)";
        return result;
      }
      formatSeen = true;
    } else if (id == "data") {
      if (!formatSeen) {
        result.error = path + ": data chunk before the fmt chunk";
        return result;
      }
      // A declared size that runs past the end of the file is cut to the bytes present.
      const size_t end = std::min(bytes.size(), body + size);
      result.samples = Samples(bytes, body, body + ((end - body) & ~size_t{1}));
      return result;
    }
    // RIFF pads odd-sized chunks to an even length: a 5-byte chunk is followed by one pad byte, so
    // the next starts 6 bytes after the body.
    at = body + size + (size & 1);
  }
  result.error = path + ": no data chunk";
  return result;
}

std::vector<int16_t> SyntheticClip(double seconds) {
  const size_t n = static_cast<size_t>(seconds * 8000.0);
  std::vector<int16_t> samples(n);
  double phase = 0.0;
  uint32_t noise = 12345;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    const double f0 = 110.0 + 40.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
    // Adding up the phase step by step keeps the wave continuous while f0 glides between 70 and
    // 150 Hz.
    phase += 2.0 * std::numbers::pi * f0 / 8000.0;
    double voiced = 0.0;
    for (int h = 1; h <= 12; ++h) voiced += std::sin(h * phase) / h;
    // Syllables about 4 per second, with short pauses between them.
    const double envelope = std::max(0.0, std::sin(2.0 * std::numbers::pi * 2.0 * t));
    // The unsigned product wraps modulo 2^32 by design; the next line uses the upper 16 bits,
    // giving a hiss from -300 to just under 300.
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * 300.0;
    // The harmonics sum to at most about 3.1, so the peak stays below 6000 * 3.11 + 300 = 18960
    // and fits int16_t.
    samples[i] = static_cast<int16_t>(std::lround(6000.0 * envelope * voiced + hiss));
  }
  return samples;
}

}  // namespace ruv::peers
