#include "gain_quantiser.h"

#include <algorithm>
#include <limits>

#include "frame/frame_parser_tables.h"

namespace ruv::encoder {
namespace {

constexpr uint32_t kLevels = 32;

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
  // The error E = x.x - 2 sum g_i (x.u_i) + sum_ij g_i g_j (u_i.u_j), split into
  // the part fixed by the pitch and B gains and a quadratic in the A gain.
  GainCodes best;
  best.error = std::numeric_limits<double>::infinity();
  const auto& r = c.gram;
  for (uint32_t p = 0; p < kLevels; ++p) {
    const double g0 = PitchGainValue(p);
    const double pitchPart = c.targetEnergy - 2.0 * g0 * c.cross[0] + g0 * g0 * r[0][0];
    if (c.count == 1) {
      if (pitchPart < best.error) best = {{p, 0, 0}, pitchPart};
      continue;
    }
    for (uint32_t b = 0; b < kLevels; ++b) {
      const double g1 = CodebookGainValue(b);
      const double fixedPart = pitchPart - 2.0 * g1 * c.cross[1] + g1 * g1 * r[1][1] + 2.0 * g0 * g1 * r[0][1];
      if (c.count == 2) {
        if (fixedPart < best.error) best = {{p, b, 0}, fixedPart};
        continue;
      }
      // E(gA) = fixedPart + gA * linear + gA^2 r22, least at gA = -linear / (2 r22).
      const double linear = -2.0 * c.cross[2] + 2.0 * g0 * r[0][2] + 2.0 * g1 * r[1][2];
      const double ideal = r[2][2] > 0.0 ? -linear / (2.0 * r[2][2]) : 0.0;
      for (uint32_t a : BracketingCodes(ideal)) {
        const double g2 = CodebookGainValue(a);
        const double e = fixedPart + g2 * linear + g2 * g2 * r[2][2];
        if (e < best.error) best = {{p, b, a}, e};
      }
    }
  }
  return best;
}

double OptimalGain(SubframeView target, SubframeView filtered) {
  const double energy = Dot(filtered, filtered);
  return energy > 0.0 ? Dot(target, filtered) / energy : 0.0;
}

}  // namespace ruv::encoder
