// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "lsp_quantiser.h"

#include <algorithm>
#include <limits>

#include "frame/frame_layout.h"
#include "frame/lsp_tables.h"

namespace ruv::encoder {
namespace {

constexpr double kQ27PerHz = 134217728.0 / 4000.0;  // 2^27 stands for 4000 Hz
constexpr int kMaxEntries = 16;

// Inverse distance to both neighbours: the usual LSP sensitivity weight.
std::array<double, kOrder> LspWeights(const LspFrequencies& f) {
  std::array<double, kOrder> w{};
  for (int j = 0; j < kOrder; ++j) {
    const double below = j == 0 ? f[0] : f[static_cast<size_t>(j)] - f[static_cast<size_t>(j - 1)];
    const double above = j == kOrder - 1 ? 4000.0 - f[static_cast<size_t>(j)]
                                         : f[static_cast<size_t>(j + 1)] - f[static_cast<size_t>(j)];
    w[static_cast<size_t>(j)] = 1.0 / std::max(below, 10.0) + 1.0 / std::max(above, 10.0);
  }
  return w;
}

// The codebooks in Hz, converted once.
const std::array<std::array<double, kMaxEntries>, kOrder>& CodebookHz() {
  static const std::array<std::array<double, kMaxEntries>, kOrder> hz = [] {
    std::array<std::array<double, kMaxEntries>, kOrder> table{};
    for (size_t j = 0; j < kOrder; ++j) {
      for (uint32_t i = 0; i < (1u << LspIndexBits[j]); ++i) table[j][i] = LspCodebook[j][i] / kQ27PerHz;
    }
    return table;
  }();
  return hz;
}

}  // namespace

double LspCodebookHz(int lsp, uint32_t index) { return CodebookHz()[static_cast<size_t>(lsp)][index]; }

LspIndices QuantiseLsp(const LspFrequencies& target, double minGapHz) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const std::array<double, kOrder> weight = LspWeights(target);
  const auto& hz = CodebookHz();
  // cost[j][i]: least error of LSPs 0..j with LSP j at entry i; from[j][i] the
  // entry of LSP j - 1 on that best path. The entries of LSP j - 1 that entry
  // i may follow (at least minGapHz below it) are a prefix of that codebook,
  // which grows with i as the codebooks ascend, so the best of them is the
  // least cost over a growing prefix (the first entry of it on ties).
  std::array<std::array<double, kMaxEntries>, kOrder> cost{};
  std::array<std::array<int, kMaxEntries>, kOrder> from{};
  for (int j = 0; j < kOrder; ++j) {
    const size_t at = static_cast<size_t>(j);
    const uint32_t entries = 1u << LspIndexBits[at];
    const uint32_t below = j == 0 ? 0 : 1u << LspIndexBits[at - 1];
    uint32_t reach = 0;  // entries 0 .. reach - 1 of LSP j - 1 are far enough below
    double best = j == 0 ? 0.0 : kInfinity;
    int bestFrom = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const double f = hz[at][i];
      while (reach < below && hz[at - 1][reach] + minGapHz <= f) {
        if (cost[at - 1][reach] < best) {
          best = cost[at - 1][reach];
          bestFrom = static_cast<int>(reach);
        }
        ++reach;
      }
      const double e = f - target[at];
      cost[at][i] = best + weight[at] * e * e;
      from[at][i] = bestFrom;
    }
  }
  LspIndices indices{};
  const uint32_t last = 1u << LspIndexBits[kOrder - 1];
  uint32_t bestLast = 0;
  for (uint32_t i = 1; i < last; ++i) {
    if (cost[kOrder - 1][i] < cost[kOrder - 1][bestLast]) bestLast = i;
  }
  indices[kOrder - 1] = bestLast;
  for (int j = kOrder - 1; j > 0; --j) {
    indices[static_cast<size_t>(j - 1)] =
        static_cast<uint32_t>(from[static_cast<size_t>(j)][indices[static_cast<size_t>(j)]]);
  }
  return indices;
}

std::vector<LspIndices> NeighbouringLspIndices(const LspIndices& indices, double minGapHz) {
  std::vector<LspIndices> neighbours;
  for (int j = 0; j < kOrder; ++j) {
    const size_t at = static_cast<size_t>(j);
    const uint32_t entries = 1u << LspIndexBits[at];
    for (const int step : {-1, 1}) {
      const int index = static_cast<int>(indices[at]) + step;
      if (index < 0 || index >= static_cast<int>(entries)) continue;
      const double f = LspCodebookHz(j, static_cast<uint32_t>(index));
      if (j > 0 && f - LspCodebookHz(j - 1, indices[at - 1]) < minGapHz) continue;
      if (j < kOrder - 1 && LspCodebookHz(j + 1, indices[at + 1]) - f < minGapHz) continue;
      LspIndices neighbour = indices;
      neighbour[at] = static_cast<uint32_t>(index);
      neighbours.push_back(neighbour);
    }
  }
  return neighbours;
}

LspFrequencies DequantiseLsp(const LspIndices& indices) {
  LspFrequencies f{};
  for (int j = 0; j < kOrder; ++j) f[static_cast<size_t>(j)] = LspCodebookHz(j, indices[static_cast<size_t>(j)]);
  return f;
}

}  // namespace ruv::encoder
