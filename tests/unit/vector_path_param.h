// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Runs a test once per vector path: TEST_P fixtures derived from VectorPathTest
// select the path of their parameter for the test's duration, and skip (with
// the reason) where this build or CPU does not have it. Instantiate with
//   INSTANTIATE_TEST_SUITE_P(Paths, Fixture, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fixed/vector_path.h"

namespace ruv {

class VectorPathTest : public testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    if (!VectorPathSupported(GetParam())) {
      GTEST_SKIP() << "this build or CPU has no " << VectorPathName(GetParam()) << " path";
    }
    previous_ = ActiveVectorPath();
    ForceVectorPath(GetParam());
  }
  void TearDown() override { ForceVectorPath(previous_); }

 private:
  VectorPath previous_ = VectorPath::kPortable;
};

inline void PrintTo(VectorPath path, std::ostream* out) { *out << VectorPathName(path); }

inline std::string VectorPathParamName(const testing::TestParamInfo<VectorPath>& info) {
  return VectorPathName(info.param);
}

}  // namespace ruv

