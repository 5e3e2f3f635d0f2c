// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// Where the tables that every decoder holds come from. By default decoder
// creation copies them from constant data that scripts/gen_tables.py writes;
// with the build option RUV_COMPUTE_TABLES it computes them, which is slower
// but leaves about 36 KB of constant data out of the library (for targets
// where that costs flash). Both give the same workspace, byte for byte.
// Only the library's own sources include this header.
#pragma once

#if !defined(RUV_COMPUTE_TABLES)
#error "RUV_COMPUTE_TABLES is defined by the library's build"
#endif

namespace ruv {

inline constexpr bool kComputeCreationTables = RUV_COMPUTE_TABLES != 0;

}  // namespace ruv
