// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "fixed/fixed_trig.h"

#include <cstddef>

#include "fixed/fixed_math.h"
#include "fixed/fixed_trig_tables.h"

namespace ruv {
namespace {

// 2^49 / (coarse spacing 412177.349 in Q28): angle to coarse steps.
constexpr int64_t kCoarseStepReciprocal = 1365795463;
// The coarse spacing taken as a whole number.
constexpr int64_t kCoarseStep = 412177;
// 2^41 / (fine spacing 412177 / 255): remainder to fine steps.
constexpr int64_t kFineStepReciprocal = 1360460324;

struct FoldedAngle {
  uint32_t angle;   // within the first quadrant
  bool cosNegative;
  bool sinNegative;
};

// Folds a full-turn angle into the first quadrant; a boundary angle takes the lower quadrant.
constexpr FoldedAngle FoldToFirstQuadrant(uint32_t angle) {
  if (angle > kThreeQuarterTurnQ28) return {kFullTurnQ28 - angle, false, true};
  if (angle > kHalfTurnQ28) return {angle - kHalfTurnQ28, true, true};
  if (angle > kQuarterTurnQ28) return {kHalfTurnQ28 - angle, true, false};
  return {angle, false, false};
}

struct SplitAngle {
  int32_t cosA;   // cosine of the coarse grid point
  int32_t sinA;   // sine of the coarse grid point
  int32_t sinB;   // sine of the fine remainder
};

// Splits a first-quadrant angle into a coarse grid point and a fine remainder.
SplitAngle SplitFoldedAngle(uint32_t y) {
  const int64_t coarse = ShiftRightFloor(static_cast<int64_t>(y) * kCoarseStepReciprocal + (1LL << 27), 49);
  const int64_t remainder = static_cast<int64_t>(y) - kCoarseStep * coarse;
  const int64_t fine = ShiftRightFloor(remainder * kFineStepReciprocal + (1LL << 27), 41);
  const auto i = static_cast<size_t>(coarse);
  return {CoarseCosTable[i], CoarseCosTable[1023 - i], FineSinTable[static_cast<size_t>(fine)]};
}

}  // namespace

int32_t FixedCos(uint32_t angleQ28) {
  const FoldedAngle folded = FoldToFirstQuadrant(angleQ28);
  const SplitAngle s = SplitFoldedAngle(folded.angle);
  // cos(a + b) ~ cos a - sin a sin b, with cos b taken as 1.
  const int32_t v = s.cosA - static_cast<int32_t>(ShiftRightRound(static_cast<int64_t>(s.sinA) * s.sinB, 29));
  return folded.cosNegative ? -v : v;
}

int32_t FixedSin(uint32_t angleQ28) {
  const FoldedAngle folded = FoldToFirstQuadrant(angleQ28);
  const SplitAngle s = SplitFoldedAngle(folded.angle);
  // sin(a + b) ~ sin a + cos a sin b, with cos b taken as 1.
  const int32_t v = s.sinA + static_cast<int32_t>(ShiftRightRound(static_cast<int64_t>(s.sinB) * s.cosA, 29));
  return folded.sinNegative ? -v : v;
}

}  // namespace ruv
