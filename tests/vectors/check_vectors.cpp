// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
// The golden vectors without a test framework, for CPUs where GoogleTest is
// not at hand (the cross builds run it under qemu-user):
//   check_vectors [DIR]     DIR: the folder of the vector streams
// Exits 0 when every decoding matches golden.txt, 1 when one does not, 77
// (a CTest skip) when there are no vectors.
#include <cstdio>
#include <string>

#include "golden_check.h"

int main(int argc, char** argv) {
#ifdef RUV_VECTOR_DIR
  std::string dir = RUV_VECTOR_DIR;
#else
  std::string dir = ".";
#endif
  if (argc > 1) dir = argv[1];
  const ruv::vectors::GoldenRun run = ruv::vectors::RunGoldenVectors(dir);
  if (run.decodings == 0) {
    std::printf("check_vectors: no vector streams in %s\n", dir.c_str());
    return 77;
  }
  for (const std::string& error : run.errors) std::printf("error: %s\n", error.c_str());
  for (const std::string& mismatch : run.mismatches) std::printf("mismatch: %s\n", mismatch.c_str());
  const size_t failed = run.mismatches.size();
  std::printf("check_vectors: %zu decodings of the vectors in %s\n", run.decodings, dir.c_str());
  std::printf("%zu passed, %zu failed\n", run.decodings - failed, failed);
  return failed == 0 && run.errors.empty() ? 0 : 1;
}
