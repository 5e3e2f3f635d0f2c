// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Golden vectors through the shared library, on the vector path the CPU
// chooses. RUV_UPDATE_GOLDEN=1 rewrites the checksums (only after a deliberate
// change of the decoder's output).
#include <gtest/gtest.h>

#include <cstdlib>

#include "golden_vectors.h"

namespace {

TEST(GoldenVectors, DecodeBitExactly) { ruv::vectors::CheckGoldenVectors(std::getenv("RUV_UPDATE_GOLDEN") != nullptr); }

}  // namespace
