// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The encoder's shared searches against plain computations: the codebook
// scan's recursions and exclusions against one vector at a time, the bounded
// gain search against every pair of gain codes, the pitch-only gain against
// its rule, the LSP quantiser's path search and its neighbours, the
// autocorrelation and the LSP root search against their plain forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>

#include "codebook_search.h"
#include "decoder_mirror.h"
#include "filter_replay.h"
#include "frame/frame_layout.h"
#include "fixed/vector_path.h"
#include "gain_quantiser.h"
#include "library_decode.h"
#include "lpc_analysis.h"
#include "lsp_conversion.h"
#include "lsp_quantiser.h"
#include "pitch_search.h"
#include "frame/frame_parser_tables.h"
#include "ruv_encoder/encoder.h"

namespace ruv::encoder {
namespace {

// A decaying, ringing impulse response like a weighted synthesis filter's, and a target.
struct Subframes {
  Subframe impulse{};
  Subframe target{};
  Subframe contribution{};
};

Subframes MakeSubframes(uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  Subframes s;
  for (size_t n = 0; n < kSub; ++n) {
    s.impulse[n] = std::pow(0.9f, static_cast<float>(n)) * std::cos(0.7f * static_cast<float>(n)) + 0.05f * noise(random);
    s.target[n] = 300.0f * noise(random);
    s.contribution[n] = 200.0f * noise(random);
  }
  return s;
}

double RelativeDifference(double a, double b) { return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-3}); }

// The largest magnitude in `values`: float sums that cancel are compared
// against the scale of the whole set.
template <typename Values>
double Scale(const Values& values) {
  double m = 0.0;
  for (float v : values) m = std::max(m, double{std::fabs(v)});
  return m;
}

class CodebookScanTest : public ::testing::TestWithParam<std::tuple<FixedCodebook, uint32_t>> {};

// The energy sweep's recursion and the codebook correlation against one
// vector at a time: a short list of all 512 with nothing taken out holds
// every vector's plain figures.
TEST_P(CodebookScanTest, RecursionsMatchOneVectorAtATime) {
  const auto [codebook, seed] = GetParam();
  const Subframes s = MakeSubframes(seed);
  const FilteredCodebook filtered = FilterCodebook(codebook, s.impulse);
  const CodebookScan scan = ShortlistBeyond(filtered, s.target, Subframe{}, kCodebookVectors);
  std::array<float, kCodebookVectors> correlation{};
  std::array<float, kCodebookVectors> energy{};
  ScanCodebookDirectly(codebook, BackwardFilter(s.impulse, s.target), s.impulse, correlation, energy);
  ASSERT_EQ(scan.size, kCodebookVectors);
  EXPECT_EQ(scan.basisSize, 0u);
  for (size_t j = 0; j < kCodebookVectors; ++j) {
    EXPECT_NEAR(filtered.energy[j], energy[j], 1e-5 * Scale(energy)) << "vector " << j + 1;
    const uint32_t v = scan.vectors[j];
    EXPECT_NEAR(scan.correlation[j], correlation[v - 1], 1e-5 * Scale(correlation)) << "vector " << v;
    EXPECT_EQ(scan.energy[j], filtered.energy[v - 1]);
  }
}

// The best vectors after a contribution is taken out, by Gram-Schmidt on
// each filtered vector in double precision: the short list finds them, and
// its figures agree with those of the same vectors scanned one at a time.
TEST_P(CodebookScanTest, ShortListFindsTheBestVectorsOutsideTheSpan) {
  const auto [codebook, seed] = GetParam();
  const Subframes s = MakeSubframes(seed);
  const FilteredCodebook filtered = FilterCodebook(codebook, s.impulse);
  double uu = 0.0, xu = 0.0;
  for (size_t n = 0; n < kSub; ++n) {
    uu += double{s.contribution[n]} * s.contribution[n];
    xu += double{s.target[n]} * s.contribution[n];
  }
  std::array<double, kCodebookVectors> scores{};
  for (uint32_t b = 1; b <= kCodebookVectors; ++b) {
    Subframe y{};
    ConvolveFromRest(s.impulse, CodebookVector(codebook, b), y);
    double yu = 0.0, yy = 0.0, xy = 0.0;
    for (size_t n = 0; n < kSub; ++n) {
      yu += double{y[n]} * s.contribution[n];
      yy += double{y[n]} * y[n];
      xy += double{y[n]} * s.target[n];
    }
    const double energy = yy - yu * yu / uu;
    const double correlation = xy - xu * yu / uu;
    scores[b - 1] = energy > 0.0 ? correlation * correlation / energy : 0.0;
  }
  std::array<double, kCodebookVectors> ranked = scores;
  std::sort(ranked.begin(), ranked.end(), std::greater<>());
  const CodebookScan list = ShortlistBeyond(filtered, s.target, s.contribution, 64);
  ASSERT_EQ(list.size, 64u);
  const std::vector<CodebookCandidate> best = BestVectors(list, 3);
  ASSERT_EQ(best.size(), 3u);
  for (size_t i = 0; i < best.size(); ++i) {
    EXPECT_LT(RelativeDifference(scores[best[i].vectorNumber - 1], ranked[i]), 1e-3) << "rank " << i;
  }
  EXPECT_GE(best[0].score, best[1].score);
  EXPECT_GE(best[1].score, best[2].score);
  // Taking one more contribution out of the short list agrees with scanning
  // its vectors one at a time beyond the first and then taking it out.
  CodebookScan again = ScanVectorsBeyond(filtered, list.Vectors(), s.target, s.contribution);
  CodebookScan more = list;
  ExcludeContribution(more, best[0].filtered);
  ExcludeContribution(again, best[0].filtered);
  for (size_t k = 0; k < list.size; ++k) {
    EXPECT_NEAR(more.energy[k], again.energy[k], 1e-4 * Scale(filtered.energy));
    EXPECT_NEAR(more.correlation[k], again.correlation[k], 1e-4 * Scale(list.correlation));
  }
}

INSTANTIATE_TEST_SUITE_P(BothCodebooks, CodebookScanTest,
                         ::testing::Combine(::testing::Values(FixedCodebook::kA, FixedCodebook::kB),
                                            ::testing::Values(1u, 2u, 3u)));

// The bounded gain search, which tries few levels around the unquantised
// optimum, finds the least error of all the code combinations nearly always,
// and never anything better than that (the errors it reports are real).
TEST(QuantiseGainsTest, BoundedSearchMatchesEveryPair) {
  std::mt19937 random(7);
  int far = 0;
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    GainCorrelations c;
    c.count = 2 + trial % 2;
    // Gram matrix of random vectors, so that it is positive definite.
    std::array<std::array<double, 8>, kMaxContributions> u{};
    for (auto& v : u)
      for (double& x : v) x = noise(random) * (1 + trial % 5) * 100.0;
    std::array<double, 8> x{};
    for (double& v : x) v = noise(random) * 3000.0;
    for (size_t i = 0; i < kMaxContributions; ++i) {
      for (size_t j = 0; j < kMaxContributions; ++j) {
        for (size_t n = 0; n < 8; ++n) c.gram[i][j] += u[i][n] * u[j][n] / (i == 0 ? 1.0 : 1e4) / (j == 0 ? 1.0 : 1e4);
      }
      for (size_t n = 0; n < 8; ++n) c.cross[i] += x[n] * u[i][n] / (i == 0 ? 1.0 : 1e4);
    }
    for (double v : x) c.targetEnergy += v * v;
    double exhaustive = std::numeric_limits<double>::infinity();
    for (uint32_t p = 0; p < 32; ++p) {
      for (uint32_t b = 0; b < 32; ++b) {
        for (uint32_t a = 0; a < (c.count == 3 ? 32u : 1u); ++a) {
          const std::array<double, 3> g = {PitchGainValue(p), CodebookGainValue(b), c.count == 3 ? CodebookGainValue(a) : 0.0};
          double e = c.targetEnergy;
          for (int i = 0; i < c.count; ++i) {
            e -= 2.0 * g[i] * c.cross[i];
            for (int j = 0; j < c.count; ++j) e += g[i] * g[j] * c.gram[i][j];
          }
          exhaustive = std::min(exhaustive, e);
        }
      }
    }
    const GainCodes got = QuantiseGains(c);
    EXPECT_GE(got.error, exhaustive - 1e-6 * c.targetEnergy) << "trial " << trial;
    far += got.error - exhaustive > 0.01 * c.targetEnergy ? 1 : 0;
  }
  // Random contributions correlate far more than a subframe's adaptive and
  // codebook vectors do; even so the bound misses by more than 1 % rarely (15
  // of these 200 trials when written).
  EXPECT_LE(far, 20) << "of 200 trials, more than 1 % of the target energy above the best";
}

// A subframe with the adaptive vector alone takes the level nearest to a
// gain between the least-squares one and the one that matches the target's
// energy, with the least-squares gain's sign, and reports that level's error.
TEST(QuantiseGainsTest, PitchOnlyGainLeansTowardsTheTargetsEnergy) {
  struct Case {
    double cross;        // x . u, with x . x = 100 and u . u = 25
    double leastSquares;
    double matching;
  };
  for (const Case& k : {Case{50.0, 2.0, 2.0}, Case{20.0, 0.8, 2.0}, Case{-10.0, -0.4, -2.0}, Case{0.5, 0.02, 2.0}}) {
    GainCorrelations c;
    c.count = 1;
    c.targetEnergy = 100.0;
    c.cross[0] = k.cross;
    c.gram[0][0] = 25.0;
    const GainCodes got = PitchOnlyGains(c);
    const double wanted = k.leastSquares + kEnergyMatchShare * (k.matching - k.leastSquares);
    const double g = PitchGainValue(got.code[0]);
    for (uint32_t level = 0; level < 32; ++level) {
      EXPECT_LE(std::fabs(g - wanted), std::fabs(PitchGainValue(level) - wanted)) << "x . u = " << k.cross;
    }
    EXPECT_NEAR(got.error, c.targetEnergy - 2.0 * g * c.cross[0] + g * g * c.gram[0][0], 1e-9) << "x . u = " << k.cross;
  }
}

// A target made of one lag code's filtered adaptive vector, for fractional
// and integer lags short and long: the full search explains it nearly
// whole, and the cheap search that estimates only the codes next to the
// best integer lags finds the same code.
TEST(PitchSearchTest, CheapSearchFindsTheLagThatMadeTheTarget) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 4000.0);
  ExcitationHistory history{};
  for (int32_t& v : history) v = static_cast<int32_t>(noise(random));
  const Subframe impulse = MakeSubframes(2).impulse;
  for (uint32_t code : {5u, 37u, 90u, 131u, 200u, 254u}) {
    const SubframeCodes vector = AdaptiveVector(history, LagTable[code]);
    Subframe excitation{};
    for (size_t n = 0; n < kSub; ++n) excitation[n] = static_cast<float>(vector[n]) / 16384.0f;
    Subframe target{};
    ConvolveFromRest(impulse, excitation, target);
    const auto search = [&](size_t nearBest) {
      const ExactPitchCodes exact{.nearBestIntegerLags = nearBest};
      return SearchPitchCandidates(history, target, impulse, 0, 255, 1, exact).at(0);
    };
    const PitchCandidate full = search(0);
    EXPECT_GT(full.score, 0.98f * Dot(target, target)) << "code " << code;
    EXPECT_EQ(search(4).code, full.code) << "code " << code;
  }
}

// The quantiser's path search against every predecessor tried for every
// entry: the least weighted error over index sets that ascend by the gap.
LspIndices QuantiseLspByEveryPath(const LspFrequencies& target) {
  std::array<double, kOrder> w{};
  for (size_t j = 0; j < kOrder; ++j) {
    const double below = j == 0 ? target[0] : target[j] - target[j - 1];
    const double above = j == kOrder - 1 ? 4000.0 - target[j] : target[j + 1] - target[j];
    w[j] = 1.0 / std::max(below, 10.0) + 1.0 / std::max(above, 10.0);
  }
  std::array<std::array<double, 16>, kOrder> cost{};
  std::array<std::array<uint32_t, 16>, kOrder> from{};
  const auto entries = [](size_t j) { return 1u << LspIndexBits[j]; };
  for (size_t j = 0; j < kOrder; ++j) {
    for (uint32_t i = 0; i < entries(j); ++i) {
      const double f = LspCodebookHz(static_cast<int>(j), i);
      double best = j == 0 ? 0.0 : std::numeric_limits<double>::infinity();
      for (uint32_t k = 0; j > 0 && k < entries(j - 1); ++k) {
        const bool spaced = LspCodebookHz(static_cast<int>(j - 1), k) + kMinLspGapHz <= f;
        if (spaced && cost[j - 1][k] < best) {
          best = cost[j - 1][k];
          from[j][i] = k;
        }
      }
      cost[j][i] = best + w[j] * (f - target[j]) * (f - target[j]);
    }
  }
  LspIndices indices{};
  for (uint32_t i = 1; i < entries(kOrder - 1); ++i) {
    if (cost[kOrder - 1][i] < cost[kOrder - 1][indices[kOrder - 1]]) indices[kOrder - 1] = i;
  }
  for (size_t j = kOrder - 1; j > 0; --j) indices[j - 1] = from[j][indices[j]];
  return indices;
}

// Random LSP sets, spread and crowded (where the gap decides the path).
TEST(LspQuantiserTest, FindsTheLeastErrorAmongSpacedIndexSets) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 500; ++trial) {
    std::uniform_real_distribution<double> hz(100.0, trial % 2 == 0 ? 3800.0 : 1500.0);
    LspFrequencies target{};
    for (double& f : target) f = hz(random);
    std::sort(target.begin(), target.end());
    EXPECT_EQ(QuantiseLsp(target), QuantiseLspByEveryPath(target)) << "trial " << trial;
  }
}

// The closed-loop LSP choice's alternatives: one index a step away, and
// frequencies that still ascend by the quantiser's gap (which keeps every
// decoded filter stable), also next to LSPs that crowd together.
TEST(LspQuantiserTest, NeighboursStayOneStepAwayAndSpaced) {
  const std::array<LspFrequencies, 3> targets = {{{250, 400, 705, 1080, 1510, 1830, 2300, 2650, 3100, 3490},
                                                  {300, 330, 900, 960, 1900, 1950, 2500, 2560, 3300, 3350},
                                                  {150, 600, 1200, 1400, 1600, 2000, 2400, 2800, 3000, 3700}}};
  for (const LspFrequencies& target : targets) {
    const LspIndices nearest = QuantiseLsp(target);
    const std::vector<LspIndices> neighbours = NeighbouringLspIndices(nearest);
    EXPECT_GE(neighbours.size(), 4u) << "target starting at " << target[0] << " Hz";
    for (const LspIndices& n : neighbours) {
      int moved = 0;
      for (size_t j = 0; j < n.size(); ++j) {
        const int step = static_cast<int>(n[j]) - static_cast<int>(nearest[j]);
        EXPECT_LE(std::abs(step), 1);
        moved += step != 0 ? 1 : 0;
      }
      EXPECT_EQ(moved, 1);
      const LspFrequencies f = DequantiseLsp(n);
      for (size_t j = 1; j < f.size(); ++j) EXPECT_GE(f[j] - f[j - 1], kMinLspGapHz) << "LSP " << j;
    }
  }
}

// The best few vectors of a scan, against sorting every one by score and
// then by vector number, on scans full of tied scores, in shuffled vector
// order, of sizes below, at and above a vector register's eight lanes, on
// every vector path.
TEST(CodebookSearchTest, BestVectorsBreakTiesByVectorNumber) {
  const VectorPath active = ActiveVectorPath();
  for (VectorPath path : kAllVectorPaths) {
    if (!VectorPathSupported(path)) continue;
    ForceVectorPath(path);
    std::mt19937 random(11);
    for (size_t size : {5u, 8u, 13u, 64u, 512u}) {
      CodebookScan scan;
      scan.size = size;
      std::vector<uint32_t> numbers(kCodebookVectors);
      std::iota(numbers.begin(), numbers.end(), 1u);
      std::shuffle(numbers.begin(), numbers.end(), random);
      std::uniform_int_distribution<int> level(0, 6);
      for (size_t k = 0; k < size; ++k) {
        scan.vectors[k] = numbers[k];
        scan.correlation[k] = static_cast<float>(level(random));
        scan.energy[k] = 1.0f;
      }
      std::vector<size_t> order(size);
      std::iota(order.begin(), order.end(), size_t{0});
      std::sort(order.begin(), order.end(), [&scan](size_t a, size_t b) {
        const float sa = scan.correlation[a] * scan.correlation[a];
        const float sb = scan.correlation[b] * scan.correlation[b];
        return sa != sb ? sa > sb : scan.vectors[a] < scan.vectors[b];
      });
      for (size_t count = 1; count <= 4; ++count) {
        const std::vector<CodebookCandidate> best = BestVectors(scan, count);
        ASSERT_EQ(best.size(), std::min(count, size));
        for (size_t i = 0; i < best.size(); ++i) {
          EXPECT_EQ(best[i].vectorNumber, scan.vectors[order[i]]) << "size " << size << ", count " << count << ", place " << i;
        }
      }
    }
  }
  ForceVectorPath(active);
}

// The scans' figures themselves, to the bit, on every vector path.
// The autocorrelation, all lags at once, against each lag's sum on its own,
// in the order of the samples: equal to the bit, on speech and on noise, on
// every vector path.
TEST(LpcAnalysisTest, AutocorrelationIsEachLagSummedInTurn) {
  std::vector<float> x(8 * kAnalysisWindowLength);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  for (float& v : x) v = std::round(noise(random));
  if (const std::optional<std::vector<int16_t>> speech = testing::LoadSample("lv0880.wav")) x.insert(x.end(), speech->begin(), speech->end());
  for (size_t at = 0; at + kAnalysisWindowLength <= x.size(); at += kAnalysisWindowLength / 2) {
    const std::span<const float, kAnalysisWindowLength> segment(x.data() + at, kAnalysisWindowLength);
    std::array<double, kAnalysisWindowLength> windowed{};
    for (size_t i = 0; i < windowed.size(); ++i) {
      const double hamming = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (kAnalysisWindowLength - 1));
      windowed[i] = segment[i] * hamming;
    }
    Autocorrelation expected{};
    for (size_t k = 0; k <= kOrder; ++k) {
      double sum = 0.0;
      for (size_t i = k; i < windowed.size(); ++i) sum += windowed[i] * windowed[i - k];
      expected[k] = sum;
    }
    const VectorPath active = ActiveVectorPath();
    for (VectorPath path : kAllVectorPaths) {
      if (!VectorPathSupported(path)) continue;
      ForceVectorPath(path);
      EXPECT_EQ(WindowedAutocorrelation(segment), expected) << "segment at " << at << ", path " << VectorPathName(path);
    }
    ForceVectorPath(active);
  }
}

// The LSP root search that bisects all ten roots side by side against the one
// that finds them in turn, on every vector path: on the frames of a speech
// sample, on random spectra, and where a root of each factor falls between
// the same two grid points (the side-by-side search hands those to the other).
TEST(LspConversionTest, SideBySideRootsAreTheRootsFoundInTurn) {
  std::vector<LpcPolynomial> filters;
  if (const std::optional<std::vector<int16_t>> speech = testing::LoadSample("lv0880.wav")) {
    const std::vector<float> x(speech->begin(), speech->end());
    for (size_t at = 0; at + kAnalysisWindowLength <= x.size(); at += kAnalysisWindowLength / 2) {
      filters.push_back(AnalyseSpectrum(std::span<const float, kAnalysisWindowLength>(x.data() + at, kAnalysisWindowLength)));
    }
  } else {
    GTEST_LOG_(INFO) << "samples/lv0880.wav not found: random spectra only";
  }
  std::mt19937 random(11);
  for (int trial = 0; trial < 300; ++trial) {
    std::uniform_real_distribution<double> hz(60.0, 3940.0);
    LspFrequencies lsp{};
    for (double& f : lsp) f = hz(random);
    std::sort(lsp.begin(), lsp.end());
    if (trial % 3 == 0) {
      // LSPs 2k and 2k + 1 a few Hz apart, inside one 15.6 Hz grid step.
      const size_t k = static_cast<size_t>(trial / 3 % 5);
      lsp[2 * k + 1] = std::min(lsp[2 * k] + 4.0, (lsp[2 * k] + (2 * k + 2 < kOrder ? lsp[2 * k + 2] : 4000.0)) / 2);
    }
    filters.push_back(LspToLpcPolynomial(lsp));
  }
  ASSERT_GT(filters.size(), 300u);
  // On every vector path of the build, with the same figures on each.
  const VectorPath active = ActiveVectorPath();
  std::vector<std::optional<LspFrequencies>> first;
  for (VectorPath path : kAllVectorPaths) {
    if (!VectorPathSupported(path)) continue;
    ForceVectorPath(path);
    std::vector<std::optional<LspFrequencies>> found;
    for (size_t i = 0; i < filters.size(); ++i) {
      found.push_back(LpcToLsp(filters[i]));
      EXPECT_EQ(found.back(), LpcToLspInTurn(filters[i])) << "filter " << i << ", path " << VectorPathName(path);
    }
    if (first.empty()) first = found;
    EXPECT_EQ(found, first) << "path " << VectorPathName(path);
  }
  ForceVectorPath(active);
  const auto roots = std::count_if(first.begin(), first.end(), [](const auto& lsp) { return lsp.has_value(); });
  EXPECT_GT(roots, static_cast<ptrdiff_t>(filters.size() * 3 / 4));
}

// Well-spaced LSPs come back from their polynomial within the bisection's step.
TEST(LspConversionTest, LspsSurviveTheRoundTrip) {
  const std::array<LspFrequencies, 3> sets = {{{250, 400, 705, 1080, 1510, 1830, 2300, 2650, 3100, 3490},
                                               {300, 330, 900, 960, 1900, 1950, 2500, 2560, 3300, 3350},
                                               EvenlySpacedLsp()}};
  for (const LspFrequencies& lsp : sets) {
    const std::optional<LspFrequencies> back = LpcToLsp(LspToLpcPolynomial(lsp));
    ASSERT_TRUE(back.has_value()) << "set starting at " << lsp[0] << " Hz";
    for (size_t j = 0; j < kOrder; ++j) EXPECT_NEAR((*back)[j], lsp[j], 0.5) << "LSP " << j;
  }
}

TEST(WideKernelsTest, EveryPathScansTheSameFigures) {
  const VectorPath active = ActiveVectorPath();
  for (FixedCodebook codebook : {FixedCodebook::kA, FixedCodebook::kB}) {
    const Subframes s = MakeSubframes(5);
    std::vector<CodebookScan> scans;
    std::vector<std::array<float, kCodebookVectors>> energies;
    for (VectorPath path : kAllVectorPaths) {
      if (!VectorPathSupported(path)) continue;
      ForceVectorPath(path);
      energies.push_back(FilterCodebook(codebook, s.impulse).energy);
      scans.push_back(ShortlistBeyond(FilterCodebook(codebook, s.impulse), s.target, s.contribution, 100));
      ExcludeContribution(scans.back(), s.target);
    }
    for (size_t i = 1; i < scans.size(); ++i) {
      EXPECT_EQ(energies[i], energies[0]);
      EXPECT_EQ(scans[i].vectors, scans[0].vectors);
      EXPECT_EQ(scans[i].energy, scans[0].energy);
      EXPECT_EQ(scans[i].correlation, scans[0].correlation);
    }
  }
  ForceVectorPath(active);
}

// The convolutions that the searches filter with, to the bit on every vector
// path, on inputs with runs of zeros (which the convolution skips) and with
// none.
TEST(WideKernelsTest, EveryPathConvolvesTheSameFigures) {
  const VectorPath active = ActiveVectorPath();
  for (uint32_t seed : {7u, 8u}) {
    Subframes s = MakeSubframes(seed);
    if (seed == 8) {
      for (size_t n = 0; n < kSub; ++n) {
        if (n % 7 < 4) s.contribution[n] = 0.0f;
      }
    }
    std::vector<Subframe> convolved;
    std::vector<Subframe> backward;
    for (VectorPath path : kAllVectorPaths) {
      if (!VectorPathSupported(path)) continue;
      ForceVectorPath(path);
      convolved.emplace_back();
      ConvolveFromRest(s.impulse, s.contribution, convolved.back());
      backward.push_back(BackwardFilter(s.impulse, s.contribution));
    }
    for (size_t i = 1; i < convolved.size(); ++i) {
      EXPECT_EQ(convolved[i], convolved[0]) << "seed " << seed;
      EXPECT_EQ(backward[i], backward[0]) << "seed " << seed;
    }
  }
  ForceVectorPath(active);
}

// The filters that run several subframes side by side give each lane the
// figures of the one-subframe filter, to the bit, with lanes left empty.
TEST(SubframeFiltersTest, LanesFilterAsOneSubframeAlone) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const Polynomial numerator = ScalePolynomial(LspToLpcPolynomial(DequantiseLsp(kInitialLspIndex)), 0.9);
  const Polynomial denominator = ScalePolynomial(LspToLpcPolynomial(DequantiseLsp(kInitialLspIndex)), 0.6);
  constexpr size_t kLanes = 3;
  std::array<PoleZeroMemory, kLanes> memory;
  std::array<SynthesisMemory, kLanes> synthesis;
  std::array<Subframe, kLanes> x;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    for (size_t k = 0; k < kOrder; ++k) {
      memory[lane].input[k] = 100.0f * noise(random);
      memory[lane].output[k] = 100.0f * noise(random);
      synthesis[lane][k] = static_cast<int32_t>(1000.0f * noise(random));
    }
    for (float& v : x[lane]) v = 300.0f * noise(random);
  }
  std::array<PoleZeroMemory, kLanes> laneMemory = memory;
  std::array<PoleZeroMemory*, kLanes> memoryOf{};
  std::array<const SynthesisMemory*, kLanes> synthesisOf{};
  for (size_t lane = 0; lane < kLanes; ++lane) {
    memoryOf[lane] = &laneMemory[lane];
    synthesisOf[lane] = &synthesis[lane];
  }
  std::array<Subframe, kLanes> filtered{};
  std::array<Subframe, kLanes> ringing{};
  FilterPoleZeroLanes(numerator, denominator, memoryOf, x, filtered);
  SynthesisRingingLanes(denominator, synthesisOf, ringing);
  for (size_t lane = 0; lane < kLanes; ++lane) {
    Subframe alone{};
    FilterPoleZero(numerator, denominator, memory[lane], x[lane], alone);
    EXPECT_EQ(filtered[lane], alone) << "lane " << lane;
    EXPECT_EQ(laneMemory[lane].input, memory[lane].input) << "lane " << lane;
    EXPECT_EQ(laneMemory[lane].output, memory[lane].output) << "lane " << lane;
    EXPECT_EQ(ringing[lane], SynthesisRinging(denominator, synthesis[lane])) << "lane " << lane;
  }
}

// The replay of one excitation through eight lanes of synthesis filters
// against each lane filtered on its own (a float synthesis filter, then the
// weighting filter), and the same figures to the bit on every vector path.
TEST(WideKernelsTest, ReplayMatchesOneLaneAtATime) {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::uniform_int_distribution<uint32_t> index(0, 7);
  ReplaySetup setup;
  std::array<LpcSets, kReplayLanes> lpc{};
  for (size_t lane = 0; lane < kReplayLanes; ++lane) {
    LspIndices lsp{};
    for (uint32_t& i : lsp) i = index(random);
    DecoderMirror mirror;
    lpc[lane] = StartFrame(mirror, QuantiseLsp(DequantiseLsp(lsp)));  // ascending and spaced: stable
    for (size_t s = 0; s < kSubframes; ++s) {
      for (size_t k = 1; k <= kOrder; ++k) setup.synthesis[s][k - 1][lane] = static_cast<float>(lpc[lane][s][k]) / 4096.0f;
    }
  }
  const Polynomial weighting = {1.0f, -0.9f, 0.3f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const Polynomial poles = {1.0f, -0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  setup.weightingNumerator.fill(weighting);
  setup.weightingDenominator.fill(poles);
  for (float& m : setup.synthesisMemory) m = 100.0f * noise(random);
  for (float& m : setup.weightingMemory.input) m = 50.0f * noise(random);
  for (float& m : setup.weightingMemory.output) m = 50.0f * noise(random);
  std::array<float, kFrameLength> excitation{};
  std::array<float, kFrameLength> speech{};
  for (float& v : excitation) v = 200.0f * noise(random);
  for (float& v : speech) v = 1000.0f * noise(random);

  const std::array<float, kReplayLanes> errors = ReplayedErrors(setup, excitation, speech);
  for (size_t lane = 0; lane < kReplayLanes; ++lane) {
    std::array<float, kOrder> memory = setup.synthesisMemory;  // newest first
    PoleZeroMemory weightingMemory = setup.weightingMemory;
    double expected = 0.0;
    for (size_t s = 0; s < kSubframes; ++s) {
      Subframe difference{};
      for (size_t n = 0; n < kSub; ++n) {
        float y = excitation[s * kSub + n];
        for (size_t k = 1; k <= kOrder; ++k) y -= static_cast<float>(lpc[lane][s][k]) / 4096.0f * memory[k - 1];
        std::copy_backward(memory.begin(), memory.end() - 1, memory.end());
        memory[0] = y;
        difference[n] = speech[s * kSub + n] - y;
      }
      Subframe weighted{};
      FilterPoleZero(weighting, poles, weightingMemory, difference, weighted);
      for (float v : weighted) expected += double{v} * v;
    }
    EXPECT_LT(RelativeDifference(errors[lane], expected), 1e-4) << "lane " << lane;
  }
  const VectorPath active = ActiveVectorPath();
  for (VectorPath path : kAllVectorPaths) {
    if (!VectorPathSupported(path)) continue;
    ForceVectorPath(path);
    EXPECT_EQ(ReplayedErrors(setup, excitation, speech), errors) << VectorPathName(path);
  }
  ForceVectorPath(active);
}

// Every vector path of the float kernels (the portable code, the baseline
// build with the energies in registers, the AVX2 build) gives the same
// results to the bit: the encoder writes the same stream on every CPU.
TEST(WideKernelsTest, EveryPathEncodesTheSameStream) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<int16_t> pcm(8000);
  for (size_t n = 0; n < pcm.size(); ++n) {
    const double t = static_cast<double>(n) / 8000.0;
    const double voice = 6000.0 * std::sin(2 * 3.14159265 * 140.0 * t) * std::sin(2 * 3.14159265 * 3.0 * t);
    pcm[n] = static_cast<int16_t>(std::clamp(voice + noise(random), -32768.0, 32767.0));
  }
  const VectorPath active = ActiveVectorPath();
  std::vector<VectorPath> paths;
  for (VectorPath path : kAllVectorPaths) {
    if (VectorPathSupported(path)) paths.push_back(path);
  }
  if (paths.size() < 2) GTEST_SKIP() << "only one vector path in this build";
  // The default search and the fastest, whose short lists are only a few.
  for (int complexity : {kMaxComplexity, 0}) {
    for (uint32_t mode : {0u, 1u, 2u}) {
      std::vector<EncodedStream> streams(paths.size());
      for (size_t i = 0; i < paths.size(); ++i) {
        ForceVectorPath(paths[i]);
        ASSERT_TRUE(Encode(pcm, {.codingMode = mode, .complexity = complexity}, streams[i]).ok());
      }
      for (size_t i = 1; i < paths.size(); ++i) {
        EXPECT_EQ(streams[0].bytes, streams[i].bytes)
            << "coding mode " << mode << ", complexity " << complexity << ", path " << VectorPathName(paths[i]);
      }
    }
  }
  ForceVectorPath(active);
}

}  // namespace
}  // namespace ruv::encoder
