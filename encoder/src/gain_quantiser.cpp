#include "gain_quantiser.h"

#include <algorithm>
#include <limits>

#include "frame/frame_parser_tables.h"

namespace ruv::encoder {
namespace {

constexpr uint32_t kLevels = 32;

double ErrorOf(const GainCorrelations& c, const std::array<double, kMaxContributions>& g) {
  double e = c.targetEnergy;
  for (int i = 0; i < c.count; ++i) {
    const size_t a = static_cast<size_t>(i);
    e -= 2.0 * g[a] * c.cross[a];
    e += g[a] * g[a] * c.gram[a][a];
    for (int j = i + 1; j < c.count; ++j) e += 2.0 * g[a] * g[static_cast<size_t>(j)] * c.gram[a][static_cast<size_t>(j)];
  }
  return e;
}

// The two codebook gain codes that bracket `value` (the same code twice at the ends).
std::array<uint32_t, 2> BracketingCodes(double value) {
  const auto* begin = CodebookGainTable.data();
  const auto* end = begin + CodebookGainTable.size();
  const auto* above = std::lower_bound(begin, end, value, [](int32_t entry, double v) { return entry < v; });
  const uint32_t hi = static_cast<uint32_t>(std::min<ptrdiff_t>(above - begin, kLevels - 1));
  const uint32_t lo = hi > 0 ? hi - 1 : 0;
  return {lo, hi};
}

}  // namespace

double PitchGainValue(uint32_t code) { return PitchGainTable[code] / 16384.0; }
double CodebookGainValue(uint32_t code) { return CodebookGainTable[code]; }

GainCorrelations CorrelateContributions(SubframeView target, std::span<const Subframe> filtered) {
  GainCorrelations c;
  c.count = static_cast<int>(filtered.size());
  c.targetEnergy = Dot(target, target);
  for (size_t i = 0; i < filtered.size(); ++i) {
    c.cross[i] = Dot(target, filtered[i]);
    for (size_t j = i; j < filtered.size(); ++j) {
      c.gram[i][j] = Dot(filtered[i], filtered[j]);
      c.gram[j][i] = c.gram[i][j];
    }
  }
  return c;
}

GainCodes QuantiseGains(const GainCorrelations& c) {
  GainCodes best;
  best.error = std::numeric_limits<double>::infinity();
  auto consider = [&](uint32_t p, uint32_t b, uint32_t a) {
    const std::array<double, kMaxContributions> g = {PitchGainValue(p), CodebookGainValue(b), CodebookGainValue(a)};
    const double e = ErrorOf(c, g);
    if (e < best.error) {
      best.error = e;
      best.code = {p, b, a};
    }
  };
  for (uint32_t p = 0; p < kLevels; ++p) {
    if (c.count == 1) {
      consider(p, 0, 0);
      continue;
    }
    for (uint32_t b = 0; b < kLevels; ++b) {
      if (c.count == 2) {
        consider(p, b, 0);
        continue;
      }
      const double residual = c.cross[2] - PitchGainValue(p) * c.gram[0][2] - CodebookGainValue(b) * c.gram[1][2];
      const double ideal = c.gram[2][2] > 0.0 ? residual / c.gram[2][2] : 0.0;
      for (uint32_t a : BracketingCodes(ideal)) consider(p, b, a);
    }
  }
  return best;
}

double OptimalGain(SubframeView target, SubframeView filtered) {
  const double energy = Dot(filtered, filtered);
  return energy > 0.0 ? Dot(target, filtered) / energy : 0.0;
}

}  // namespace ruv::encoder
