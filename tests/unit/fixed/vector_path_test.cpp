// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
#include "fixed/vector_path.h"

#include <gtest/gtest.h>

namespace ruv {
namespace {

TEST(VectorPath, ChoiceIsSupportedAndEveryPathUpToItIs) {
  const VectorPath chosen = ActiveVectorPath();
  EXPECT_TRUE(VectorPathSupported(chosen));
  EXPECT_EQ(ActiveVectorPath(), chosen);  // chosen once, the same on every call
  for (VectorPath path : kAllVectorPaths) {
    // Each path includes the ones before it, so support ends at one point.
    EXPECT_EQ(VectorPathSupported(path), static_cast<int>(path) <= static_cast<int>(chosen)) << VectorPathName(path);
  }
}

TEST(VectorPath, ForcingSelectsThePathUntilForcedBack) {
  const VectorPath chosen = ActiveVectorPath();
  ForceVectorPath(VectorPath::kPortable);
  EXPECT_EQ(ActiveVectorPath(), VectorPath::kPortable);
  ForceVectorPath(chosen);
  EXPECT_EQ(ActiveVectorPath(), chosen);
}

}  // namespace
}  // namespace ruv
