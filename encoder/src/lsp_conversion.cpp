// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "lsp_conversion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>

#include "wide_kernels.h"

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

// cos k omega for k = 0..5 on the search grid, omega = pi i / kGridPoints,
// row k for the multiple k, each by the recursion of EvaluateAtCosine, so
// that EvaluateOnGrid gives its values to the bit.
using GridRow = std::array<double, kGridPoints + 1>;
using GridChebyshev = std::array<GridRow, 6>;

const GridChebyshev& GridCosineMultiples() {
  static const GridChebyshev grid = [] {
    GridChebyshev g{};
    for (size_t i = 0; i <= kGridPoints; ++i) {
      const double x = std::cos(std::numbers::pi * static_cast<double>(i) / kGridPoints);
      g[0][i] = 1.0;
      g[1][i] = x;
      for (size_t k = 2; k <= 5; ++k) g[k][i] = 2.0 * x * g[k - 1][i] - g[k - 2][i];
    }
    return g;
  }();
  return grid;
}

// EvaluateAtCosine of both factors at every grid point, its sums in its
// order, the cosine multiples read from the table: independent points,
// which the compiler takes several to a register (wide_kernels.h: built
// for the x86-64 baseline and for AVX2, the same figures in both).
[[gnu::always_inline]] inline void EvaluateOnGridBody(const HalfPolynomial& p, const HalfPolynomial& q,
                                                      const GridChebyshev& t, std::array<GridRow, 2>& values) {
  std::array<double, 5> twiceP{};
  std::array<double, 5> twiceQ{};
  for (size_t k = 0; k < 5; ++k) {
    twiceP[k] = 2.0 * p[k];
    twiceQ[k] = 2.0 * q[k];
  }
  for (size_t i = 0; i <= kGridPoints; ++i) {
    double valueP = p[5];
    double valueQ = q[5];
    for (size_t k = 0; k < 5; ++k) {
      valueP += twiceP[k] * t[5 - k][i];
      valueQ += twiceQ[k] * t[5 - k][i];
    }
    values[0][i] = valueP;
    values[1][i] = valueQ;
  }
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void EvaluateOnGridWide(const HalfPolynomial& p, const HalfPolynomial& q, const GridChebyshev& t,
                                                std::array<GridRow, 2>& values) {
  EvaluateOnGridBody(p, q, t, values);
}
#endif

void EvaluateOnGrid(const HalfPolynomial& p, const HalfPolynomial& q, const GridChebyshev& t,
                    std::array<GridRow, 2>& values) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return EvaluateOnGridWide(p, q, t, values);
#endif
  EvaluateOnGridBody(p, q, t, values);
}

// One bisection of the bracket (xLo, xHi) of a sign change of `c`, fLo the
// value at xLo: the half where the sign changes is kept. Chosen by bit
// masks, not a branch: the side taken is as good as random, and a
// processor that guessed it would guess wrong half the time.
struct Bracket {
  double xLo;
  double xHi;
  double fLo;
};

double Select(bool first, double a, double b) {
  const uint64_t mask = 0 - static_cast<uint64_t>(first);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}

void Bisect(const HalfPolynomial& c, Bracket& b) {
  const double mid = 0.5 * (b.xLo + b.xHi);
  const double fMid = EvaluateAtCosine(c, mid);
  const bool above = (fMid < 0.0) == (b.fLo < 0.0);  // the change lies above mid
  b.xLo = Select(above, mid, b.xLo);
  b.fLo = Select(above, fMid, b.fLo);
  b.xHi = Select(above, b.xHi, mid);
}

// Bisection between two cosines that bracket a sign change.
double RefineRoot(const HalfPolynomial& c, double xLo, double xHi) {
  Bracket b{xLo, xHi, EvaluateAtCosine(c, xLo)};
  for (int i = 0; i < kBisections; ++i) Bisect(c, b);
  return 0.5 * (b.xLo + b.xHi);
}

// The two factors and their values on the grid.
struct Factors {
  HalfPolynomial p;
  HalfPolynomial q;
  std::array<GridRow, 2> onGrid;  // P, then Q
  const HalfPolynomial& operator[](size_t which) const { return which == 0 ? p : q; }
};

Factors FactorsOf(const LpcPolynomial& a) {
  Factors f;  // every member written below
  SplitPolynomial(a, f.p, f.q);
  // Both factors on the whole grid first: independent evaluations, which
  // the processor overlaps, where a scan would wait for each.
  EvaluateOnGrid(f.p, f.q, GridCosineMultiples(), f.onGrid);
  return f;
}

using Roots = std::array<double, kOrder>;  // as cosines, descending

// Roots alternate between P and Q, P first: search each in turn on one grid
// running from omega = 0 (x = 1) to pi (x = -1), refining each root found
// before the scan goes on. False when fewer than ten are found.
bool FindRootsInTurn(const Factors& f, Roots& roots) {
  const GridRow& grid = GridCosineMultiples()[1];
  int found = 0;
  size_t current = 0;
  double prevX = grid[0];
  double prevValue = f.onGrid[0][0];
  for (int i = 1; i <= kGridPoints && found < kOrder; ++i) {
    const double x = grid[static_cast<size_t>(i)];
    const double value = f.onGrid[current][static_cast<size_t>(i)];
    if ((value < 0.0) != (prevValue < 0.0)) {
      const double root = RefineRoot(f[current], prevX, x);
      roots[static_cast<size_t>(found++)] = root;
      current ^= 1;
      prevX = root;
      prevValue = EvaluateAtCosine(f[current], root);
      // Restart the scan of the other factor just above the root found.
      --i;
      continue;
    }
    prevX = x;
    prevValue = value;
  }
  return found == kOrder;
}

// Roots' figures, a lane each, P's and Q's in turn, in vectors of the
// compiler's (GCC and clang): two lanes to a 128-bit register in the x86-64
// baseline, four to a 256-bit register in the AVX2 build (wide_kernels.h),
// plain doubles where there are none. Lane arithmetic is double arithmetic,
// so each lane takes Bisect's steps to the bit, in either build.
template <size_t kLanes>
struct RootVectors {
  typedef double Lanes __attribute__((vector_size(8 * kLanes)));
  typedef int64_t Mask __attribute__((vector_size(8 * kLanes)));
  static constexpr size_t kGroups = (kOrder + kLanes - 1) / kLanes;  // the last lanes repeat the last pair
};

// kBisections of Bisect on every bracket, a step of all of them at a time:
// independent chains for the processor to overlap.
template <size_t kLanes>
[[gnu::always_inline]] inline void BisectTogetherBody(const Factors& f, std::array<Bracket, kOrder>& brackets) {
  using Lanes = typename RootVectors<kLanes>::Lanes;
  using Mask = typename RootVectors<kLanes>::Mask;
  constexpr size_t kGroups = RootVectors<kLanes>::kGroups;
  static_assert(kLanes % 2 == 0);  // lane l holds a root of P for even l, of Q for odd
  const auto root = [](size_t g, size_t lane) {
    const size_t j = g * kLanes + lane;
    return j < kOrder ? j : j - 2;
  };
  std::array<Lanes, 6> c{};
  std::array<Lanes, kGroups> xLo{};
  std::array<Lanes, kGroups> xHi{};
  std::array<Lanes, kGroups> fLo{};
  for (size_t lane = 0; lane < kLanes; ++lane) {
    for (size_t k = 0; k < 6; ++k) c[k][lane] = f[lane % 2][k];
  }
  for (size_t g = 0; g < kGroups; ++g) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      const Bracket& b = brackets[root(g, lane)];
      xLo[g][lane] = b.xLo;
      xHi[g][lane] = b.xHi;
      fLo[g][lane] = b.fLo;
    }
  }
  const Lanes zero{};
  Lanes one{};
  for (size_t lane = 0; lane < kLanes; ++lane) one[lane] = 1.0;
  for (int step = 0; step < kBisections; ++step) {
#pragma GCC unroll 5
    for (size_t g = 0; g < kGroups; ++g) {
      const Lanes x = 0.5 * (xLo[g] + xHi[g]);
      // EvaluateAtCosine in every lane, its steps in its order.
      std::array<Lanes, 6> cosMultiple{one, x};
      for (size_t k = 2; k <= 5; ++k) cosMultiple[k] = 2.0 * x * cosMultiple[k - 1] - cosMultiple[k - 2];
      Lanes fMid = c[5];
      for (size_t k = 0; k < 5; ++k) fMid += 2.0 * c[k] * cosMultiple[5 - k];
      // The change lies above mid where both signs agree (the masks' bits
      // differ nowhere: an exclusive or, which the x86-64 baseline has,
      // where it has no comparison of 64-bit lanes); the halves are kept by
      // the mask's bits.
      const Mask above = ~((fMid < zero) ^ (fLo[g] < zero));
      xLo[g] = (Lanes)(((Mask)x & above) | ((Mask)xLo[g] & ~above));
      fLo[g] = (Lanes)(((Mask)fMid & above) | ((Mask)fLo[g] & ~above));
      xHi[g] = (Lanes)(((Mask)xHi[g] & above) | ((Mask)x & ~above));
    }
  }
  for (size_t j = 0; j < kOrder; ++j) brackets[j] = {xLo[j / kLanes][j % kLanes], xHi[j / kLanes][j % kLanes], fLo[j / kLanes][j % kLanes]};
}

#if RUV_ENCODER_WIDE_KERNELS
[[gnu::target("avx2")]] void BisectTogetherWide(const Factors& f, std::array<Bracket, kOrder>& brackets) {
  BisectTogetherBody<4>(f, brackets);
}
#endif

void BisectTogether(const Factors& f, std::array<Bracket, kOrder>& brackets) {
#if RUV_ENCODER_WIDE_KERNELS
  if (WideKernels()) return BisectTogetherWide(f, brackets);
#endif
  BisectTogetherBody<2>(f, brackets);
}

// FindRootsInTurn's result, found faster: its scan waits for each root to
// restart the other factor's scan from it, and each root's bisection waits
// for every step before. Where the other factor keeps one sign from the root
// to the grid point above it, as it does unless both factors have a root
// between two grid points, that restart finds nothing, and the scan goes on
// over grid values alone. So all ten grid intervals are taken from the grid
// values first, the ten bisections then run side by side, step by step, and
// the other factor's sign at each root is checked afterwards. False (and
// FindRootsInTurn must run) where a check fails or the grid holds too few
// sign changes.
bool FindRootsSideBySide(const Factors& f, Roots& roots) {
  const GridRow& grid = GridCosineMultiples()[1];
  // The grid interval (i - 1, i) of each root.
  std::array<size_t, kOrder> above{};
  size_t i = 1;
  bool negative = f.onGrid[0][0] < 0.0;
  for (size_t j = 0; j < kOrder; ++j) {
    const GridRow& values = f.onGrid[j % 2];
    while (i <= kGridPoints && (values[i] < 0.0) == negative) ++i;
    if (i > kGridPoints) return false;
    above[j] = i;
    negative = f.onGrid[(j + 1) % 2][i] < 0.0;  // the other factor's sign at the root, checked below
    ++i;
  }
  // RefineRoot's bisections, all ten side by side.
  std::array<Bracket, kOrder> brackets{};
  for (size_t j = 0; j < kOrder; ++j) brackets[j] = {grid[above[j] - 1], grid[above[j]], f.onGrid[j % 2][above[j] - 1]};
  BisectTogether(f, brackets);
  for (size_t j = 0; j < kOrder; ++j) roots[j] = 0.5 * (brackets[j].xLo + brackets[j].xHi);
  // The other factor at each root has the sign taken above.
  for (size_t j = 0; j + 1 < kOrder; ++j) {
    const size_t other = (j + 1) % 2;
    if ((EvaluateAtCosine(f[other], roots[j]) < 0.0) != (f.onGrid[other][above[j]] < 0.0)) return false;
  }
  return true;
}

std::optional<LspFrequencies> LspOfRoots(bool found, const Roots& roots) {
  if (!found) return std::nullopt;
  LspFrequencies lsp{};
  for (size_t j = 0; j < kOrder; ++j) lsp[j] = std::acos(std::clamp(roots[j], -1.0, 1.0)) * kNyquistHz / std::numbers::pi;
  return lsp;
}

}  // namespace

std::optional<LspFrequencies> LpcToLsp(const LpcPolynomial& a) {
  const Factors f = FactorsOf(a);
  Roots roots{};
  return LspOfRoots(FindRootsSideBySide(f, roots) || FindRootsInTurn(f, roots), roots);
}

std::optional<LspFrequencies> LpcToLspInTurn(const LpcPolynomial& a) {
  const Factors f = FactorsOf(a);
  Roots roots{};
  return LspOfRoots(FindRootsInTurn(f, roots), roots);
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
