// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "lsp_conversion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ruv::encoder {
namespace {

constexpr double kNyquistHz = 4000.0;
constexpr int kGridPoints = 256;  // search grid over 0..pi, about 15.6 Hz apart
constexpr int kBisections = 16;

// Half of one symmetric degree-10 factor, in powers of z^-1: coefficients 0..5.
using HalfPolynomial = std::array<double, 6>;

// P(z) / (1 + z^-1) and Q(z) / (1 - z^-1), both symmetric of degree 10.
void SplitPolynomial(const LpcPolynomial& a, HalfPolynomial& p, HalfPolynomial& q) {
  double prevP = 0.0;
  double prevQ = 0.0;
  for (int i = 0; i <= 5; ++i) {
    const double mirrored = i == 0 ? 0.0 : a[static_cast<size_t>(11 - i)];
    const double sum = a[static_cast<size_t>(i)] + mirrored;
    const double difference = a[static_cast<size_t>(i)] - mirrored;
    p[static_cast<size_t>(i)] = sum - prevP;
    q[static_cast<size_t>(i)] = difference + prevQ;
    prevP = p[static_cast<size_t>(i)];
    prevQ = q[static_cast<size_t>(i)];
  }
}

// The factor's value on the unit circle, taken as a real function of
// x = cos omega: 2 (c0 T5(x) + c1 T4(x) + ... + c4 T1(x)) + c5, with the
// Chebyshev polynomials T_k(x) = cos k omega from T_k = 2 x T_(k-1) - T_(k-2).
double EvaluateAtCosine(const HalfPolynomial& c, double x) {
  std::array<double, 6> cosMultiple{1.0, x};
  for (size_t k = 2; k <= 5; ++k) cosMultiple[k] = 2.0 * x * cosMultiple[k - 1] - cosMultiple[k - 2];
  double value = c[5];
  for (size_t k = 0; k < 5; ++k) value += 2.0 * c[k] * cosMultiple[5 - k];
  return value;
}

// cos omega on the search grid, omega = pi i / kGridPoints.
const std::array<double, kGridPoints + 1>& GridCosines() {
  static const std::array<double, kGridPoints + 1> grid = [] {
    std::array<double, kGridPoints + 1> g{};
    for (int i = 0; i <= kGridPoints; ++i) g[static_cast<size_t>(i)] = std::cos(std::numbers::pi * i / kGridPoints);
    return g;
  }();
  return grid;
}

// Bisection between two cosines that bracket a sign change.
double RefineRoot(const HalfPolynomial& c, double xLo, double xHi) {
  double fLo = EvaluateAtCosine(c, xLo);
  for (int i = 0; i < kBisections; ++i) {
    const double mid = 0.5 * (xLo + xHi);
    const double fMid = EvaluateAtCosine(c, mid);
    if ((fMid < 0.0) == (fLo < 0.0)) {
      xLo = mid;
      fLo = fMid;
    } else {
      xHi = mid;
    }
  }
  return 0.5 * (xLo + xHi);
}

}  // namespace

std::optional<LspFrequencies> LpcToLsp(const LpcPolynomial& a) {
  HalfPolynomial p{};
  HalfPolynomial q{};
  SplitPolynomial(a, p, q);
  const std::array<double, kGridPoints + 1>& grid = GridCosines();
  // Both factors on the whole grid first: independent evaluations, which
  // the processor overlaps, where the scan below would wait for each.
  std::array<std::array<double, kGridPoints + 1>, 2> onGrid;
  for (size_t i = 0; i <= kGridPoints; ++i) {
    onGrid[0][i] = EvaluateAtCosine(p, grid[i]);
    onGrid[1][i] = EvaluateAtCosine(q, grid[i]);
  }
  LspFrequencies lsp{};
  int found = 0;
  // Roots alternate between P and Q, P first; search each in turn on one grid
  // running from omega = 0 (x = 1) to pi (x = -1).
  const HalfPolynomial* current = &p;
  double prevX = 1.0;
  double prevValue = EvaluateAtCosine(*current, prevX);
  for (int i = 1; i <= kGridPoints && found < kOrder; ++i) {
    const double x = grid[static_cast<size_t>(i)];
    const double value = onGrid[current == &p ? 0 : 1][static_cast<size_t>(i)];
    if ((value < 0.0) != (prevValue < 0.0)) {
      const double root = RefineRoot(*current, prevX, x);
      lsp[static_cast<size_t>(found++)] = std::acos(std::clamp(root, -1.0, 1.0)) * kNyquistHz / std::numbers::pi;
      current = current == &p ? &q : &p;
      prevX = root;
      prevValue = EvaluateAtCosine(*current, root);
      // Restart the scan of the other polynomial just above the root found.
      --i;
      continue;
    }
    prevX = x;
    prevValue = value;
  }
  if (found < kOrder) return std::nullopt;
  return lsp;
}

LpcPolynomial LspToLpcPolynomial(const LspFrequencies& lsp) {
  // Products of (1 - 2 cos w z^-1 + z^-2) over the even and the odd LSPs.
  std::array<double, 12> p{};
  std::array<double, 12> q{};
  p[0] = 1.0;
  q[0] = 1.0;
  int degree = 0;
  for (int k = 0; k < 5; ++k) {
    const double cp = -2.0 * std::cos(lsp[static_cast<size_t>(2 * k)] * std::numbers::pi / kNyquistHz);
    const double cq = -2.0 * std::cos(lsp[static_cast<size_t>(2 * k + 1)] * std::numbers::pi / kNyquistHz);
    for (int i = degree + 2; i >= 0; --i) {
      const size_t n = static_cast<size_t>(i);
      const double p1 = i >= 1 ? p[n - 1] : 0.0;
      const double p2 = i >= 2 ? p[n - 2] : 0.0;
      const double q1 = i >= 1 ? q[n - 1] : 0.0;
      const double q2 = i >= 2 ? q[n - 2] : 0.0;
      p[n] = p[n] + cp * p1 + p2;
      q[n] = q[n] + cq * q1 + q2;
    }
    degree += 2;
  }
  // Times (1 + z^-1) and (1 - z^-1), then halve the sum.
  LpcPolynomial a{};
  for (int i = 0; i <= kOrder; ++i) {
    const size_t n = static_cast<size_t>(i);
    const double pi = p[n] + (i >= 1 ? p[n - 1] : 0.0);
    const double qi = q[n] - (i >= 1 ? q[n - 1] : 0.0);
    a[n] = 0.5 * (pi + qi);
  }
  return a;
}

LspFrequencies EvenlySpacedLsp() {
  LspFrequencies lsp{};
  for (int k = 0; k < kOrder; ++k) lsp[static_cast<size_t>(k)] = kNyquistHz * (k + 1) / (kOrder + 1);
  return lsp;
}

}  // namespace ruv::encoder
