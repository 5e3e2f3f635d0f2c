// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Golden vectors on every vector path this CPU runs, each forced in turn: all
// paths must give the very checksums of the shared library's choice.
#include <gtest/gtest.h>

#include "golden_vectors.h"
#include "vector_path_param.h"

namespace ruv {
namespace {

class GoldenVectorsOnPath : public VectorPathTest {};

TEST_P(GoldenVectorsOnPath, DecodeBitExactly) { vectors::CheckGoldenVectors(false); }

INSTANTIATE_TEST_SUITE_P(Paths, GoldenVectorsOnPath, testing::ValuesIn(kAllVectorPaths), VectorPathParamName);

}  // namespace
}  // namespace ruv
