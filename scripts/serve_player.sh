#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# Builds the WebAssembly modules and the player's site (build-wasm/site) and
# serves it on 127.0.0.1 only; open the address it prints.
#   scripts/serve_player.sh [--port 8000]
set -euo pipefail
cd "$(dirname "$0")/.."
port=8000
if [ "${1:-}" = --port ]; then port=$2; fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
[ -f build-wasm/CMakeCache.txt ] || cmake --preset wasm > /dev/null
cmake --build --preset wasm -j "$jobs" > /dev/null
exec node web/tools/serve.mjs build-wasm/site --port "$port"
