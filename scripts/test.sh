#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds everything and runs every test.
#   scripts/test.sh                 release build in build/, all tests
#   scripts/test.sh --sanitize      ASan + UBSan build in build-asan/
#   scripts/test.sh --compiler clang
# Extra CMake arguments may follow "--".
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
cmake_args=(-G Ninja -DRUV_WERROR=ON -DRUV_BUILD_TOOLS=ON -DRUV_BUILD_TESTS=ON)
cc=gcc; cxx=g++
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build=build-asan; cmake_args+=(-DRUV_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DRUV_BUILD_BENCH=OFF) ;;
    --compiler) shift; if [ "$1" = clang ]; then cc=clang; cxx=clang++; build="$build-clang"; fi ;;
    --) shift; cmake_args+=("$@"); break ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--compiler gcc|clang] [-- cmake args]" >&2; exit 2 ;;
  esac
  shift
done
CC=$cc CXX=$cxx cmake -S . -B "$build" "${cmake_args[@]}"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
