#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# The decoder library on other CPUs, built with Debian's cross compilers into
# build-cross/TARGET and tested there:
#   aarch64, armhf, s390x   the shared library, its export list and the golden
#                           vectors under qemu-user (tests/cross)
#   cortex-m4               the freestanding static library: the golden vectors
#                           under qemu-arm, its code, constant data and RAM
#                           (tests/cross/cortex-m4, docs/microcontroller.md)
#   scripts/cross.sh [TARGET...] [-- CMAKE_ARGS...]      default: all four
#   e.g. scripts/cross.sh cortex-m4 -- -DRUV_OPTIMIZATION=-Os -DRUV_COMPUTE_TABLES=ON
# Only what these tests need is built.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
cmake_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then shift; cmake_args=("$@"); break; fi
  targets+=("$1"); shift
done
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 armhf s390x cortex-m4)
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8

for target in "${targets[@]}"; do
  case "$target" in
    aarch64) project=tests/cross; toolchain=aarch64-linux-gnu ;;
    armhf) project=tests/cross; toolchain=arm-linux-gnueabihf ;;
    s390x) project=tests/cross; toolchain=s390x-linux-gnu ;;
    cortex-m4) project=tests/cross/cortex-m4; toolchain=cortex-m4 ;;
    *) echo "usage: scripts/cross.sh [aarch64|armhf|s390x|cortex-m4]..." >&2; exit 2 ;;
  esac
  build=build-cross/$target
  log=$build.log
  mkdir -p build-cross
  echo "cross: $target"
  if ! { cmake -S "$project" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross/$toolchain.cmake" \
           ${cmake_args[@]+"${cmake_args[@]}"} &&
         cmake --build "$build" -j "$jobs" &&
         ctest --test-dir "$build" --output-on-failure -V; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "cross: $target failed (log: $log)" >&2
    exit 1
  fi
  grep -E '^[0-9]+: (-- )?(cortex-m4[ :(]|[0-9]+ passed, [0-9]+ failed)' "$log" |
    sed -e 's/^[0-9]*: //' -e 's/^-- //' -e 's/^/  /'
  grep -E 'tests passed' "$log" | sed 's/^/  /'
done
