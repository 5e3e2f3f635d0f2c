#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian packages libruv0, libruvfile0, libruv-dev and ruv in build-deb/ (a
# build for the /usr prefix with the flags the tests use, stripped, without
# tests or benchmarks) and writes them to build-deb/packages/. Install them with
#   apt-get install ./build-deb/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DRUV_WERROR=ON \
  -DRUV_BUILD_TESTS=OFF -DRUV_BUILD_BENCH=OFF -DRUV_BUILD_PYTHON=OFF -DRUV_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >"$build/cpack.log" ||
  { cat "$build/cpack.log" >&2; exit 1; }
rm -rf "$build/packages/_CPack_Packages"
for deb in "$build"/packages/*.deb; do
  printf '%s  %s bytes\n' "$deb" "$(stat -c %s "$deb")"
done
