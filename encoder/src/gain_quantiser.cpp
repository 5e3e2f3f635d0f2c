// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "gain_quantiser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "frame/frame_parser_tables.h"

namespace ruv::encoder {
namespace {

constexpr uint32_t kLevels = 32;

// Codebook gain codes first..last around `value`: `reach` codes below it and
// `reach` at or above it, the range kept inside the table.
struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// In an ascending gain table of kLevels entries, `value` in the table's
// units. The first entry not below the value is found by halving steps that
// add without a branch (a branching search mispredicted most of its steps
// here).
CodeRange CodesAround(std::span<const int32_t, kLevels> table, double value, uint32_t reach) {
  static_assert(std::has_single_bit(kLevels));
  int at = 0;
  for (int step = kLevels / 2; step > 0; step /= 2) at += table[static_cast<size_t>(at + step - 1)] < value ? step : 0;
  const int first = std::clamp(at - static_cast<int>(reach), 0, static_cast<int>(kLevels - 2 * reach));
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(first) + 2 * reach - 1};
}

CodeRange CodebookCodesAround(double gain, uint32_t reach) { return CodesAround(CodebookGainTable, gain, reach); }

// The pitch gain codes worth trying: the four around the pitch gain of the
// unquantised joint optimum (the error, minimised over the other gains, is a
// convex quadratic in the pitch gain), or all of them where the contributions
// are too nearly dependent for the optimum to be solved.
CodeRange PitchCodesToTry(const GainCorrelations& c) {
  const auto& r = c.gram;
  double ideal = 0.0;
  double scale = r[0][0];
  if (c.count == 1) {
    if (!(r[0][0] > 0.0)) return {0, kLevels - 1};
    ideal = c.cross[0] / r[0][0];
  } else if (c.count == 2) {
    const double det = r[0][0] * r[1][1] - r[0][1] * r[0][1];
    scale = r[0][0] * r[1][1];
    if (!(det > 1e-6 * scale)) return {0, kLevels - 1};
    ideal = (c.cross[0] * r[1][1] - c.cross[1] * r[0][1]) / det;
  } else {
    // Cramer's rule for the first unknown of the 3 x 3 system.
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    scale = r[0][0] * r[1][1] * r[2][2];
    if (!(det > 1e-6 * scale)) return {0, kLevels - 1};
    const double num = c.cross[0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (c.cross[1] * r[2][2] - r[1][2] * c.cross[2]) +
                       r[0][2] * (c.cross[1] * r[2][1] - r[1][1] * c.cross[2]);
    ideal = num / det;
  }
  return CodesAround(PitchGainTable, ideal * 16384.0, 2);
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
  // The error E = x.x - 2 sum g_i (x.u_i) + sum_ij g_i g_j (u_i.u_j). For each
  // pitch gain level tried, the best codebook gains given it are found in
  // closed form, and only the levels around them are scored: E is a convex
  // quadratic in them, so its least quantised value lies next to the ideal.
  GainCodes best;
  best.error = std::numeric_limits<double>::infinity();
  const auto& r = c.gram;
  const CodeRange pitchRange = PitchCodesToTry(c);
  for (uint32_t p = pitchRange.first; p <= pitchRange.last; ++p) {
    const double g0 = PitchGainValue(p);
    const double pitchPart = c.targetEnergy - 2.0 * g0 * c.cross[0] + g0 * g0 * r[0][0];
    if (c.count == 1) {
      if (pitchPart < best.error) best = {{p, 0, 0}, pitchPart};
      continue;
    }
    // What the codebook gains must still explain once the pitch gain is set.
    const double x1 = c.cross[1] - g0 * r[0][1];
    const double x2 = c.count == 3 ? c.cross[2] - g0 * r[0][2] : 0.0;
    double idealB = r[1][1] > 0.0 ? x1 / r[1][1] : 0.0;
    if (c.count == 3) {
      const double det = r[1][1] * r[2][2] - r[1][2] * r[1][2];
      if (det > 1e-9 * r[1][1] * r[2][2]) idealB = (x1 * r[2][2] - x2 * r[1][2]) / det;
    }
    // With two codebooks the B gain is less well pinned (it trades against
    // the A gain): two levels either side.
    const CodeRange bRange = CodebookCodesAround(idealB, c.count == 3 ? 2 : 1);
    for (uint32_t b = bRange.first; b <= bRange.last; ++b) {
      const double g1 = CodebookGainValue(b);
      const double fixedPart = pitchPart - 2.0 * g1 * x1 + g1 * g1 * r[1][1];
      if (c.count == 2) {
        if (fixedPart < best.error) best = {{p, b, 0}, fixedPart};
        continue;
      }
      // E(gA) = fixedPart + gA * linear + gA^2 r22, least at gA = -linear / (2 r22).
      const double linear = -2.0 * x2 + 2.0 * g1 * r[1][2];
      const double ideal = r[2][2] > 0.0 ? -linear / (2.0 * r[2][2]) : 0.0;
      const CodeRange aRange = CodebookCodesAround(ideal, 1);
      for (uint32_t a = aRange.first; a <= aRange.last; ++a) {
        const double g2 = CodebookGainValue(a);
        const double e = fixedPart + g2 * linear + g2 * g2 * r[2][2];
        if (e < best.error) best = {{p, b, a}, e};
      }
    }
  }
  return best;
}

GainCodes PitchOnlyGains(const GainCorrelations& c) {
  const double energy = c.gram[0][0];
  if (!(energy > 0.0)) return QuantiseGains(c);
  const double leastSquares = c.cross[0] / energy;
  const double matching = std::copysign(std::sqrt(c.targetEnergy / energy), leastSquares);
  const double wanted = leastSquares + kEnergyMatchShare * (matching - leastSquares);
  uint32_t code = 0;
  for (uint32_t k = 1; k < kLevels; ++k) {
    if (std::fabs(PitchGainValue(k) - wanted) < std::fabs(PitchGainValue(code) - wanted)) code = k;
  }
  const double g = PitchGainValue(code);
  return {{code, 0, 0}, c.targetEnergy - 2.0 * g * c.cross[0] + g * g * energy};
}

double OptimalGain(SubframeView target, SubframeView filtered) {
  const double energy = Dot(filtered, filtered);
  return energy > 0.0 ? Dot(target, filtered) / energy : 0.0;
}

}  // namespace ruv::encoder
