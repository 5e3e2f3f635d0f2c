#include "codebook_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/excitation_tables.h"

namespace ruv::encoder {
namespace {

constexpr uint32_t kVectors = 512;
constexpr float kBScale = 2048.0f / 16384.0f;  // gain * 2048 in Q14 of an output step
constexpr float kAScale = 1.0f / 16384.0f;     // gain * value in Q14
constexpr float kTinyEnergy = 1e-9f;
constexpr float kTinyNorm = 1e-6f;
constexpr size_t kMaxEarlier = 2;  // the adaptive vector and codebook B

Subframe Subtract(SubframeView a, SubframeView b, float gain) {
  Subframe d{};
  for (size_t n = 0; n < kSub; ++n) d[n] = a[n] - gain * b[n];
  return d;
}

// The codebook in output steps per gain unit, and where vector b starts in it.
struct ScaledCodebook {
  std::vector<float> values;
  uint32_t startOfVectorOne;  // vector b starts at startOfVectorOne - 2 (b - 1)

  uint32_t Start(uint32_t b) const { return startOfVectorOne - 2 * (b - 1); }
};

const ScaledCodebook& Scaled(FixedCodebook codebook) {
  static const ScaledCodebook b = [] {
    ScaledCodebook scaled{std::vector<float>(CodebookB.size()), 2 * (kVectors - 1)};
    for (size_t i = 0; i < CodebookB.size(); ++i) scaled.values[i] = static_cast<float>(CodebookB[i]) * kBScale;
    return scaled;
  }();
  static const ScaledCodebook a = [] {
    ScaledCodebook scaled{std::vector<float>(CodebookA.size()), 2 * kVectors};
    for (size_t i = 0; i < CodebookA.size(); ++i) scaled.values[i] = static_cast<float>(CodebookA[i]) * kAScale;
    return scaled;
  }();
  return codebook == FixedCodebook::kA ? a : b;
}

}  // namespace

Subframe CodebookVector(FixedCodebook codebook, uint32_t vectorNumber) {
  const ScaledCodebook& table = Scaled(codebook);
  const uint32_t start = table.Start(vectorNumber);
  Subframe v{};
  for (size_t i = 0; i < kSub; ++i) v[i] = table.values[start + i];
  return v;
}

CodebookCandidate SearchCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse,
                                 std::span<const Subframe> earlier) {
  const ScaledCodebook& table = Scaled(codebook);
  // Orthonormal basis of the earlier contributions (Gram-Schmidt), the target
  // less its projection on them, and each basis vector filtered backwards, so
  // that a candidate's overlap with it is a plain dot product with the
  // unfiltered codebook vector.
  std::array<Subframe, kMaxEarlier> basis{};
  std::array<Subframe, kMaxEarlier> basisBackward{};
  size_t basisSize = 0;
  Subframe residual{};
  std::copy(target.begin(), target.end(), residual.begin());
  for (const Subframe& contribution : earlier) {
    Subframe q = contribution;
    for (size_t i = 0; i < basisSize; ++i) q = Subtract(q, basis[i], Dot(q, basis[i]));
    const float norm = std::sqrt(Dot(q, q));
    if (!(norm > kTinyNorm) || basisSize == kMaxEarlier) continue;
    for (float& v : q) v /= norm;
    residual = Subtract(residual, q, Dot(residual, q));
    basisBackward[basisSize] = BackwardFilter(impulse, q);
    basis[basisSize++] = q;
  }
  const Subframe backward = BackwardFilter(impulse, residual);

  CodebookCandidate best;
  best.score = -1.0f;
  // Two buffers in turn: the filtered vector of b is built from that of b - 1.
  std::array<Subframe, 2> filtered{};
  const Subframe first = CodebookVector(codebook, 1);
  ConvolveFromRest(impulse, first, filtered[0]);
  for (uint32_t b = 1; b <= kVectors; ++b) {
    const float* c = table.values.data() + table.Start(b);
    Subframe& now = filtered[b % 2 == 1 ? 0 : 1];
    if (b > 1) {
      const Subframe& before = filtered[b % 2 == 1 ? 1 : 0];
      now[0] = impulse[0] * c[0];
      now[1] = impulse[1] * c[0] + impulse[0] * c[1];
      for (size_t n = 2; n < kSub; ++n) now[n] = before[n - 2] + impulse[n] * c[0] + impulse[n - 1] * c[1];
    }
    const float correlation = DotProduct(backward.data(), c);
    float energy = Dot(now, now);
    for (size_t i = 0; i < basisSize; ++i) {
      const float overlap = DotProduct(basisBackward[i].data(), c);
      energy -= overlap * overlap;
    }
    const float score = energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
    if (score > best.score) {
      best.score = score;
      best.vectorNumber = b;
    }
  }
  // The winner's filtered vector afresh, free of the recursion's rounding.
  ConvolveFromRest(impulse, CodebookVector(codebook, best.vectorNumber), best.filtered);
  return best;
}

}  // namespace ruv::encoder
