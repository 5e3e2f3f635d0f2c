#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# Builds the WebAssembly modules and the player's site into build-wasm/
# (cmake --preset wasm) and runs their tests: what the modules import and
# export, node --test on the ES module against the native tool, and the page
# in headless chromium. The native ruv tool comes from build/, built there
# first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
native=build
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -G Ninja -DRUV_BUILD_TOOLS=ON -DRUV_BUILD_TESTS=OFF -DRUV_BUILD_BENCH=OFF
fi
cmake --build "$native" --target ruv_command -j "$jobs"
cmake --preset wasm -DRUV_NATIVE_TOOL="$PWD/$native/tools/ruv"
cmake --build --preset wasm -j "$jobs"
# playwright-core from npm at the version the lockfile pins; it drives the
# system's chromium and downloads no browser.
(cd web && npm ci --no-audit --no-fund --loglevel=error)
# Here the page's test must run, not skip.
RUV_REQUIRE_BROWSER=1 ctest --test-dir build-wasm --output-on-failure -j "$jobs"
