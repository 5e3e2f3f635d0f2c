// Search of the two fixed codebooks, whose 512 vectors of 60 overlap: vector
// b + 1 is vector b delayed by two samples with two new samples in front.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "subframe_filters.h"

namespace ruv::encoder {

enum class FixedCodebook { kA, kB };

struct CodebookCandidate {
  uint32_t vectorNumber = 1;  // 1..512
  Subframe filtered{};        // unit-gain vector through the weighted synthesis filter
  float score = 0.0f;         // (target . filtered)^2 / |filtered|^2
};

// Vector `vectorNumber` of the codebook at a gain value of 1, in output steps:
// codebook B adds gain * 2048 per +-1 and codebook A gain * value, both in Q14.
Subframe CodebookVector(FixedCodebook codebook, uint32_t vectorNumber);

// The vector that, after the weighted synthesis filter and together with the
// `earlier` filtered contributions (each with its own best gain), best matches
// `target`: candidates are scored on what they add beyond the span of the
// earlier ones, so that the gains can be re-balanced jointly afterwards.
// Thanks to the overlap each further vector's filtered form costs two scaled
// copies of the impulse response added to the previous one shifted by two.
// Gives the `count` best candidates, best first.
std::vector<CodebookCandidate> SearchCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse,
                                              std::span<const Subframe> earlier, size_t count = 1);

}  // namespace ruv::encoder
