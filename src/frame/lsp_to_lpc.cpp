// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "frame/lsp_to_lpc.h"

#include "fixed/fixed_math.h"
#include "fixed/fixed_trig.h"
#include "fixed/table_source.h"
#include "frame/frame_layout.h"
#include "frame/frame_parser_tables.h"
#include "frame/lsp_interp_tables.h"
#include "frame/lsp_tables.h"

namespace ruv {
namespace {

// Interpolation weights in eighths per subframe: previous frame 7, 5, 3, 1 and
// current frame 1, 3, 5, 7.
constexpr std::array<int64_t, kSubframes> kCurrentWeight = {1, 3, 5, 7};
constexpr std::array<int64_t, kSubframes> kPreviousWeight = {7, 5, 3, 1};
// pi in Q28, rounded: normalised frequency (Q28, 2^28 = half the sample rate) to radians.
constexpr int64_t kPiQ28 = 843314857;
// Sub-tables follow one another for LSPs 0, 2, 4, 6, 8, then 1, 3, 5, 7, 9.
constexpr std::array<int, kLspCount> kSubTableOrder = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

constexpr int32_t kOneQ22 = 1 << 22;

uint32_t CodebookSize(int lsp) { return 1u << LspIndexBits[static_cast<size_t>(lsp)]; }

// -cos of an LSP frequency given in Q28 of the normalised frequency, as Q22.
int32_t NegativeCosineQ22(int64_t frequencyQ28) {
  const auto angleQ28 = static_cast<uint32_t>(ShiftRightRound(frequencyQ28 * kPiQ28, 28));
  return -static_cast<int32_t>(ShiftRightRound(FixedCos(angleQ28), 7));
}

// Product of two Q22 values with rounding, kept to its low 32 bits.
int32_t MulRoundQ22(int32_t a, int32_t b) { return Low32(ShiftRightRound(static_cast<int64_t>(a) * b, 22)); }

int32_t Sum(std::initializer_list<int32_t> terms) {
  int32_t total = 0;
  for (int32_t t : terms) total = WrapAdd32(total, t);
  return total;
}

// Elementary symmetric functions sigma_1 .. sigma_5 of five Q22 values, in the
// decoder's exact order of rounded products.
std::array<int32_t, 5> SymmetricSums(const std::array<int32_t, 5>& u) {
  const int32_t m1 = MulRoundQ22(u[1], Sum({u[2], u[3], u[4]}));
  const int32_t m2 = MulRoundQ22(u[2], Sum({u[3], u[4]}));
  const int32_t m3 = MulRoundQ22(u[3], u[4]);
  const int32_t t1 = MulRoundQ22(u[1], Sum({m2, m3}));
  const int32_t t2 = MulRoundQ22(u[2], m3);
  const int32_t r12 = MulRoundQ22(u[1], t2);
  return {
      Sum({u[0], u[1], u[2], u[3], u[4]}),
      Sum({MulRoundQ22(u[0], Sum({u[1], u[2], u[3], u[4]})), m1, m2, m3}),
      Sum({MulRoundQ22(u[0], Sum({m1, m2, m3})), t1, t2}),
      Sum({MulRoundQ22(u[0], Sum({t1, t2})), r12}),
      MulRoundQ22(u[0], r12),
  };
}

int32_t Times(int32_t k, int32_t x) { return WrapMul32(k, x); }

// Coefficients 1..5 of P(z) = (1 + z^-1) prod(1 + 2g z^-1 + z^-2), Q22.
std::array<int32_t, 5> SymmetricHalf(const std::array<int32_t, 5>& s) {
  return {
      Sum({Times(2, s[0]), 4194304}),
      Sum({Times(2, s[0]), Times(4, s[1]), 20971520}),
      Sum({Times(8, s[0]), Times(4, s[1]), Times(8, s[2]), 20971520}),
      Sum({Times(8, s[0]), Times(12, s[1]), Times(8, s[2]), Times(16, s[3]), 41943040}),
      Sum({Times(12, s[0]), Times(12, s[1]), Times(16, s[2]), Times(16, s[3]), Times(32, s[4]), 41943040}),
  };
}

// Coefficients 1..5 of Q(z) = (1 - z^-1) prod(1 + 2h z^-1 + z^-2), Q22.
std::array<int32_t, 5> AntisymmetricHalf(const std::array<int32_t, 5>& t) {
  return {
      Sum({Times(2, t[0]), -4194304}),
      Sum({Times(-2, t[0]), Times(4, t[1]), 20971520}),
      Sum({Times(8, t[0]), Times(-4, t[1]), Times(8, t[2]), -20971520}),
      Sum({Times(-8, t[0]), Times(12, t[1]), Times(-8, t[2]), Times(16, t[3]), 41943040}),
      Sum({Times(12, t[0]), Times(-12, t[1]), Times(16, t[2]), Times(-16, t[3]), Times(32, t[4]), -41943040}),
  };
}

// Q22 coefficient to Q12: a quarter step is added before the floor shift (the
// decoder's own rounding, not a half step), and the magnitude is limited to
// 32767 so that the range is symmetric.
int32_t ToQ12(int32_t aQ22) {
  const int64_t r = ShiftRightFloor(static_cast<int64_t>(aQ22) + 256, 10);
  return ClampTo(r, -32767, 32767);
}

// One subframe: A(z) = (P(z) + Q(z)) / 2 from the ten interpolated -cos values.
void ConvertSubframe(const std::array<int32_t, kLspCount>& v, LpcSet& lpc) {
  const auto p = SymmetricHalf(SymmetricSums({v[0], v[2], v[4], v[6], v[8]}));
  const auto q = AntisymmetricHalf(SymmetricSums({v[1], v[3], v[5], v[7], v[9]}));
  lpc[0] = ToQ12(kOneQ22);
  for (int i = 1; i <= 5; ++i) {
    lpc[i] = ToQ12(WrapAdd32(p[i - 1], q[i - 1]) >> 1);
    lpc[11 - i] = ToQ12(WrapSub32(p[i - 1], q[i - 1]) >> 1);
  }
}

}  // namespace

uint32_t LspInterpOffset(int lsp) {
  uint32_t offset = 0;
  for (int j : kSubTableOrder) {
    if (j == lsp) return offset;
    offset += CodebookSize(j) * CodebookSize(j) * kSubframes;
  }
  return offset;
}

void BuildLspInterpTables(LspInterpTable& lspInterp) {
  for (int j = 0; j < kLspCount; ++j) {
    const std::span<const int32_t> codebook = LspCodebook[static_cast<size_t>(j)];
    const uint32_t n = CodebookSize(j);
    const uint32_t base = LspInterpOffset(j);
    for (uint32_t cur = 0; cur < n; ++cur) {
      for (uint32_t prev = 0; prev < n; ++prev) {
        for (int k = 0; k < kSubframes; ++k) {
          // Interpolated LSP in Q28: the weights sum to 8 and Q27 -> Q28 is one more bit.
          const int64_t x =
              (kCurrentWeight[k] * codebook[cur] + kPreviousWeight[k] * codebook[prev] + 2) >> 2;
          lspInterp[base + (cur * n + prev) * kSubframes + static_cast<uint32_t>(k)] = NegativeCosineQ22(x);
        }
      }
    }
  }
}

void InitLspInterpTables(LspInterpTable& lspInterp) {
  if constexpr (kComputeCreationTables) {
    BuildLspInterpTables(lspInterp);
  } else {
    lspInterp = LspInterpValues;
  }
}

void LspToLpc(const LspIndices& current, LspIndices& previous, const LspInterpTable& table, LpcSets& lpc) {
  std::array<uint32_t, kLspCount> entry{};
  for (int j = 0; j < kLspCount; ++j) {
    const uint32_t n = CodebookSize(j);
    entry[j] = LspInterpOffset(j) + (current[j] * n + previous[j]) * kSubframes;
  }
  for (int k = 0; k < kSubframes; ++k) {
    std::array<int32_t, kLspCount> v{};
    for (int j = 0; j < kLspCount; ++j) v[j] = table[entry[j] + static_cast<uint32_t>(k)];
    ConvertSubframe(v, lpc[k]);
  }
  previous = current;
}

}  // namespace ruv
