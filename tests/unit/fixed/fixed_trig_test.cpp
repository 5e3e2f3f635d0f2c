// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <cmath>

#include "fixed/fixed_math.h"
#include "fixed/fixed_trig.h"
#include "fixed/fixed_trig_tables.h"

namespace ruv {
namespace {

// Checks FixedCos and FixedSin against exact integers where the table lookup changes step or
// quadrant, then against the C library over a whole turn. Angles are Q28 radians and results are
// Q29, so 1.0 is 2^29 = 536870912. The rounding and wrapping helpers are tested last, at their
// overflow edges.
constexpr int32_t kOneQ29 = 1 << 29;
// FixedSin at the quarter turn: the coarse sine one step below the top plus the
// largest fine correction, a little above 1.0.
const int32_t kLargestSine =
    CoarseCosTable[1] + static_cast<int32_t>(ShiftRightRound(int64_t{CoarseCosTable[1022]} * FineSinTable[255], 29));

struct TrigCase {
  uint32_t angle;
  int32_t cosine;
  int32_t sine;
};

TEST(FixedTrig, QuadrantBoundariesFoldToTheLowerQuadrant) {
  // The odd quarter turns show which quadrant a boundary belongs to. The lower one ends on coarse
  // index 1022 plus a full fine step, so its cosine is 824354 - round(536870279 * 824354 / 2^29) =
  // 824354 - 824353 = 1, where the start of the next quadrant would give 0.
  const TrigCase cases[] = {
      {0, kOneQ29, 0},
      {kQuarterTurnQ28, 1, kLargestSine},
      {kHalfTurnQ28, -kOneQ29, 0},
      {kThreeQuarterTurnQ28, -1, -kLargestSine},
      {kFullTurnQ28, kOneQ29, 0},
  };
  for (const TrigCase& c : cases) {
    EXPECT_EQ(FixedCos(c.angle), c.cosine) << c.angle;
    EXPECT_EQ(FixedSin(c.angle), c.sine) << c.angle;
  }
  EXPECT_EQ(kLargestSine, 536871545);
}

TEST(FixedTrig, FirstCoarseStepUsesTheFineTableAlone) {
  // Coarse index 0 has sine 0, which cancels the fine correction, so the cosine stays at exactly
  // 1.0 up to angle 412177.
  for (uint32_t angle : {0u, 1000u, 206088u, 412177u}) EXPECT_EQ(FixedCos(angle), kOneQ29) << angle;
  EXPECT_EQ(FixedSin(412177), 821121);  // fine index 254
  EXPECT_EQ(FixedCos(412178), 536870279);  // first angle on coarse index 1
  EXPECT_EQ(FixedSin(412178), 824354);
}

TEST(FixedTrig, TablesHoldTheirEdgeValues) {
  EXPECT_EQ(CoarseCosTable[0], 536870912);
  EXPECT_EQ(CoarseCosTable[1], 536870279);
  EXPECT_EQ(CoarseCosTable[2], 536868380);
  EXPECT_EQ(CoarseCosTable[682], 268435455);  // floor of an exact 2^28 taken one below
  EXPECT_EQ(CoarseCosTable[1021], 1648706);
  EXPECT_EQ(CoarseCosTable[1022], 824354);
  EXPECT_EQ(CoarseCosTable[1023], 0);
  EXPECT_EQ(FineSinTable[255], CoarseCosTable[1022]);
}

TEST(FixedTrig, StaysWithinMillionthsOfTheTrueValuesOverTheWholeTurn) {
  int64_t worst = 0;
  for (uint32_t angle = 0; angle <= kFullTurnQ28; angle += 104729) {
    const double radians = angle / 268435456.0;
    // The template argument is explicit because llabs returns long long, which need not be the
    // same type as int64_t.
    worst = std::max<int64_t>(worst, std::llabs(FixedCos(angle) - std::llround(std::cos(radians) * kOneQ29)));
    worst = std::max<int64_t>(worst, std::llabs(FixedSin(angle) - std::llround(std::sin(radians) * kOneQ29)));
  }
  EXPECT_LT(worst, 8 * 537) << worst;  // a few millionths of full scale (the fine grid is 6e-6 rad)
}

TEST(FixedMath, RoundingShiftsRoundHalvesUpward) {
  struct Case {
    int64_t x;
    int s;
    int64_t rounded;
    int64_t floored;
  };
  // INT64_MAX / 2 is 2^62 - 0.5 and must round to 2^62; adding the half to x before the shift
  // would overflow 64 bits.
  const Case cases[] = {
      {1 << 13, 14, 1, 0},        {-(1 << 13), 14, 0, -1},   {-(1 << 13) - 1, 14, -1, -1},
      {(1 << 13) - 1, 14, 0, 0},  {-3, 1, -1, -2},           {3, 1, 2, 1},
      {INT64_MAX, 1, int64_t{1} << 62, INT64_MAX >> 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftRightRound(c.x, c.s), c.rounded) << c.x;
    EXPECT_EQ(ShiftRightFloor(c.x, c.s), c.floored) << c.x;
  }
  EXPECT_EQ(ShiftRightRound32(INT32_MAX, 12), 524288);
  EXPECT_EQ(WrapAdd32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(WrapSub32(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(WrapMul32(65536, 32768), INT32_MIN);
}

}  // namespace
}  // namespace ruv
