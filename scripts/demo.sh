#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Decodes a bundled sample stream to a WAV file and shows what the stream holds.
#   scripts/demo.sh [OUT_DIR [SAMPLE]]    defaults: out/ and a real speech sample from samples/
# Builds the ruv command into build/ first (after scripts/setup.sh on a fresh clone).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out}
sample=${2:-}
if [ -z "$sample" ]; then
  sample=samples/lv0880.m1.ruv
  [ -f "$sample" ] || sample=$(ls samples/*.ruv 2>/dev/null | head -n 1)
fi
if [ -z "$sample" ] || [ ! -f "$sample" ]; then
  echo "demo: no sample stream found in samples/; give one: scripts/demo.sh OUT_DIR FILE.ruv" >&2
  exit 1
fi

generator=()
[ -f build/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DRUV_BUILD_BENCH=OFF > /dev/null
cmake --build build --target ruv_command -j "$(nproc)" > /dev/null

mkdir -p "$out"
wav="$out/$(basename "${sample%.*}").wav"
build/tools/ruv info "$sample"
echo
build/tools/ruv decode --force --verbose -o "$wav" "$sample"
echo "demo: play it with: aplay $wav   (or: play $wav)"
