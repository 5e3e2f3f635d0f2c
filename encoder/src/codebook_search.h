// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Search of the two fixed codebooks, whose 512 vectors of 60 overlap: vector
// b + 1 is vector b delayed by two samples with two new samples in front.
//
// A search scores each vector on what its filtered form adds beyond the span
// of the contributions chosen before it (the adaptive vector, then codebook
// B's), so that the gains can be re-balanced jointly afterwards. What does not
// depend on those contributions (each filtered vector's energy and its
// correlation with the target) is computed once per subframe in a
// CodebookScan; excluding a contribution then costs one correlation of the
// codebook with a backward-filtered vector, and only a short list of vectors
// need be scored against the contributions that vary between trials.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "subframe_filters.h"

namespace ruv::encoder {

enum class FixedCodebook { kA, kB };

inline constexpr uint32_t kCodebookVectors = 512;

struct CodebookCandidate {
  uint32_t vectorNumber = 1;  // 1..512
  Subframe filtered{};        // unit-gain vector through the weighted synthesis filter
  float score = 0.0f;         // (target . part) ^ 2 / |part| ^ 2, part outside the excluded span
};

// Vector `vectorNumber` of the codebook at a gain value of 1, in output steps:
// codebook B adds gain * 2048 per +-1 and codebook A gain * value, both in Q14.
Subframe CodebookVector(FixedCodebook codebook, uint32_t vectorNumber);

// Vectors of one codebook against one subframe's target, with the span of
// some contributions taken out: for each vector, the correlation of the
// target with the part of the filtered vector outside that span, and that
// part's energy.
struct CodebookScan {
  FixedCodebook codebook = FixedCodebook::kB;
  Subframe target{};
  Subframe impulse{};                  // of the weighted synthesis filter
  std::vector<uint32_t> vectors;       // the vector numbers scanned
  bool complete = false;               // vectors holds all 512 in order (vector b at b - 1)
  std::vector<float> correlation;
  std::vector<float> energy;
  std::array<Subframe, 2> basis{};     // orthonormal basis of the contributions taken out
  size_t basisSize = 0;
};

// Every vector of `codebook`, nothing taken out yet.
CodebookScan ScanCodebook(FixedCodebook codebook, SubframeView target, SubframeView impulse);

// Takes the span of one more filtered contribution out (at most two in all;
// a contribution already in the span, or silent, changes nothing).
void ExcludeContribution(CodebookScan& scan, SubframeView filtered);

// The `count` vectors with the best scores, as a scan of their own.
CodebookScan Shortlist(const CodebookScan& scan, size_t count);

// `full` (a scan of all 512 vectors) restricted to `vectors`.
CodebookScan Restrict(const CodebookScan& full, std::span<const uint32_t> vectors);

// The `count` best vectors, best first, with their filtered forms.
std::vector<CodebookCandidate> BestVectors(const CodebookScan& scan, size_t count = 1);

// Reference computations for the tests: the filtered vector's energy and its
// correlation with `backward` (a backward-filtered subframe) for all 512
// vectors, one vector at a time, without the recursions.
void ScanCodebookDirectly(FixedCodebook codebook, SubframeView backward, SubframeView impulse,
                          std::span<float, kCodebookVectors> correlation, std::span<float, kCodebookVectors> energy);

}  // namespace ruv::encoder
