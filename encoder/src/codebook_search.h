// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Search of the two fixed codebooks, whose 512 vectors of 60 overlap: vector
// b + 1 is vector b delayed by two samples with two new samples in front.
//
// A search scores each vector on what its filtered form adds beyond the span
// of the contributions chosen before it (the adaptive vector, then codebook
// B's), so that the gains can be re-balanced jointly afterwards. Each
// filtered vector's energy depends on the subframe's filter alone and is
// computed once (FilteredCodebook). Beyond the adaptive vector, one
// correlation of the codebook with the backward-filtered target less its
// projection on that vector gives every vector's correlation outside the
// span; ranked against the vectors' whole energies, it picks a short list
// whose energies outside the span are then formed exactly, and only the
// short list is scored against the contributions that vary between trials.
#pragma once

#include <array>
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

// The energies |H c|^2 of every vector's filtered form, H being the
// subframe's weighted synthesis filter: what every search of the subframe
// shares.
struct FilteredCodebook {
  FixedCodebook codebook = FixedCodebook::kB;
  Subframe impulse{};  // of the weighted synthesis filter
  std::array<float, kCodebookVectors> energy{};
};

FilteredCodebook FilterCodebook(FixedCodebook codebook, SubframeView impulse);

// Some vectors of one codebook against one subframe's target, with the span
// of some contributions taken out: for each vector, the correlation of the
// target with the part of the filtered vector outside that span, and that
// part's energy. Fixed-size records, so that a scan is made and copied
// without allocating.
struct CodebookScan {
  FixedCodebook codebook = FixedCodebook::kB;
  Subframe target{};
  Subframe impulse{};
  size_t size = 0;  // vectors scanned: the first `size` entries below
  std::array<uint32_t, kCodebookVectors> vectors{};  // the vector numbers scanned
  std::array<float, kCodebookVectors> correlation{};
  std::array<float, kCodebookVectors> energy{};
  std::array<Subframe, 2> basis{};  // orthonormal basis of the contributions taken out
  size_t basisSize = 0;

  std::span<const uint32_t> Vectors() const { return {vectors.data(), size}; }
};

// The `count` vectors that add most to `target` beyond the span of `filtered`
// (a silent `filtered` takes nothing out), found over all 512 as the file
// comment says.
CodebookScan ShortlistBeyond(const FilteredCodebook& codebook, SubframeView target, SubframeView filtered,
                             size_t count);

// ShortlistBeyond of two codebooks swept on the same filter (their
// impulses equal), which share its backward filtering.
std::array<CodebookScan, 2> ShortlistsBeyond(const FilteredCodebook& first, const FilteredCodebook& second,
                                             SubframeView target, SubframeView filtered, size_t count);

// `vectors` scored against `target` beyond the span of `filtered`, one vector
// at a time.
CodebookScan ScanVectorsBeyond(const FilteredCodebook& codebook, std::span<const uint32_t> vectors,
                               SubframeView target, SubframeView filtered);

// Takes the span of one more filtered contribution out (at most two in all;
// a contribution already in the span, or silent, changes nothing).
void ExcludeContribution(CodebookScan& scan, SubframeView filtered);

// The `count` best vectors, best first, with their filtered forms.
std::vector<CodebookCandidate> BestVectors(const CodebookScan& scan, size_t count = 1);

// Reference computations for the tests: the filtered vector's energy and its
// correlation with `backward` (a backward-filtered subframe) for all 512
// vectors, one vector at a time, without the recursions.
void ScanCodebookDirectly(FixedCodebook codebook, SubframeView backward, SubframeView impulse,
                          std::span<float, kCodebookVectors> correlation, std::span<float, kCodebookVectors> energy);

}  // namespace ruv::encoder
