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

std::vector<CodebookCandidate> SearchCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse,
                                              std::span<const Subframe> earlier, size_t count) {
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

  // The best `count` so far, best first.
  std::vector<CodebookCandidate> best(std::max<size_t>(count, 1));
  for (CodebookCandidate& candidate : best) candidate.score = -1.0f;
  // Two buffers in turn: the filtered vector of b is built from that of b - 1.
  // Each buffer keeps two zeros in front and the impulse response one, so that
  // the update runs over all kSub samples in one fixed-length loop.
  constexpr size_t kFront = 2;
  std::array<std::array<float, kFront + kSub>, 2> filtered{};
  std::array<float, 1 + kSub> delayedImpulse{};
  std::copy(impulse.begin(), impulse.end(), delayedImpulse.begin() + 1);
  ConvolveFromRest(impulse, CodebookVector(codebook, 1), std::span<float, kSub>(filtered[0].data() + kFront, kSub));
  for (uint32_t b = 1; b <= kVectors; ++b) {
    const float* c = table.values.data() + table.Start(b);
    float* now = filtered[b % 2 == 1 ? 0 : 1].data() + kFront;
    if (b > 1) {
      const float* before = filtered[b % 2 == 1 ? 1 : 0].data();  // before[n] is sample n - 2
      for (size_t n = 0; n < kSub; ++n) now[n] = before[n] + impulse[n] * c[0] + delayedImpulse[n] * c[1];
    }
    const float correlation = DotProduct(backward.data(), c);
    float energy = DotProduct(now, now);
    for (size_t i = 0; i < basisSize; ++i) {
      const float overlap = DotProduct(basisBackward[i].data(), c);
      energy -= overlap * overlap;
    }
    const float score = energy > kTinyEnergy ? correlation * correlation / energy : 0.0f;
    if (score > best.back().score) {
      size_t place = best.size() - 1;
      while (place > 0 && score > best[place - 1].score) {
        best[place] = best[place - 1];
        --place;
      }
      best[place].score = score;
      best[place].vectorNumber = b;
    }
  }
  // The winners' filtered vectors afresh, free of the recursion's rounding.
  for (CodebookCandidate& candidate : best) {
    ConvolveFromRest(impulse, CodebookVector(codebook, candidate.vectorNumber), candidate.filtered);
  }
  return best;
}

}  // namespace ruv::encoder
