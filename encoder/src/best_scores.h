// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#pragma once

#include <cstddef>
#include <vector>

namespace ruv::encoder {

// A score that the `count` best of `score` (count at most 8) all reach: the
// count-th highest of the maxima of the positions 8 m + i, one for each i.
// Those are eight different entries, so it is at most the count-th best
// score. Few scores reach it, so that a search for the best ones from there
// enters nearly only those, where one from the first score on takes in
// every score that beats the ones kept so far, each at a mispredicted
// branch. -1 (below every score, all being >= 0) for fewer than eight
// scores or a count outside 1..8.
inline constexpr size_t kMaxFloorCount = 8;
float FloorOfBest(const float* score, size_t size, size_t count);

// The positions of the `count` highest of `score` (all >= 0), best first,
// ties to the earlier position: kept in order as the positions rise, a
// later score entering only by beating the last one kept, from FloorOfBest.
// Fewer where there are fewer scores.
std::vector<size_t> BestPositionsInOrder(const float* score, size_t size, size_t count);

}  // namespace ruv::encoder
