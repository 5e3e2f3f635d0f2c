// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The golden-vector check as GoogleTest failures, for the runners that have
// it (golden_check.h holds the check itself).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "golden_check.h"

#ifndef RUV_VECTOR_DIR
#error "RUV_VECTOR_DIR must name the folder of the vector streams"
#endif

namespace ruv::vectors {

// Decodes every vector and compares each checksum with golden.txt; with
// `update` it rewrites golden.txt instead.
inline void CheckGoldenVectors(bool update) {
  const std::string dir = RUV_VECTOR_DIR;
  const GoldenRun run = RunGoldenVectors(dir);
  if (run.decodings == 0) GTEST_SKIP() << "no vector streams in " << dir;
  for (const std::string& error : run.errors) ADD_FAILURE() << error;
  if (update) {
    std::ofstream(dir + "/golden.txt") << run.rewritten;
    return;
  }
  for (const std::string& mismatch : run.mismatches) ADD_FAILURE() << mismatch;
}

}  // namespace ruv::vectors
