#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds the decoder-independence tests with ThreadSanitizer in build-tsan/ and
# runs the threaded one: decoders decoding on several threads at once must share nothing.
#   scripts/tsan.sh
# Exits non-zero on a failed test or on any report of a data race.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tsan
CC=gcc CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUV_WERROR=ON \
  -DRUV_SANITIZE=thread -DRUV_BUILD_TOOLS=OFF -DRUV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target hardening_test
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$build/tests/hardening/hardening_test" --gtest_filter='Threads.*'
