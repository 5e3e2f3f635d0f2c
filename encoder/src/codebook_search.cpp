#include "codebook_search.h"

#include <vector>

#include "frame/excitation_tables.h"

namespace ruv::encoder {
namespace {

constexpr uint32_t kVectors = 512;
constexpr float kBScale = 2048.0f / 16384.0f;  // gain * 2048 in Q14 of an output step
constexpr float kAScale = 1.0f / 16384.0f;     // gain * value in Q14
constexpr float kTinyEnergy = 1e-9f;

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

CodebookCandidate SearchCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse) {
  const ScaledCodebook& table = Scaled(codebook);
  const Subframe backward = BackwardFilter(impulse, target);
  CodebookCandidate best;
  best.score = -1.0f;
  Subframe filtered{};
  const Subframe first = CodebookVector(codebook, 1);
  ConvolveFromRest(impulse, first, filtered);
  for (uint32_t b = 1; b <= kVectors; ++b) {
    const float* c = table.values.data() + table.Start(b);
    if (b > 1) {
      for (size_t n = kSub - 1; n >= 2; --n) filtered[n] = filtered[n - 2] + impulse[n] * c[0] + impulse[n - 1] * c[1];
      filtered[1] = impulse[1] * c[0] + impulse[0] * c[1];
      filtered[0] = impulse[0] * c[0];
    }
    float correlation = 0.0f;
    for (size_t n = 0; n < kSub; ++n) correlation += backward[n] * c[n];
    const float energy = Dot(filtered, filtered);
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
