#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Runs the library's tests and a decode of every golden vector under valgrind
# memcheck, in a plain gcc build in build-valgrind/ (sanitizer builds cannot
# run under valgrind). Each test program runs once, all its cases together;
# tests that are scripts rather than programs are left out.
#   scripts/valgrind.sh            all test programs, then every golden vector
#   scripts/valgrind.sh -- REGEX   only test programs whose path matches REGEX
# Exits non-zero on any memcheck error (invalid access, use of uninitialised
# values, definite leaks) or failing test. Logs go to build-valgrind/valgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."

filter=.
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; filter=${1:-.}; break ;;
    *) echo "usage: scripts/valgrind.sh [-- REGEX]" >&2; exit 2 ;;
  esac
  shift
done

build=build-valgrind
CC=gcc CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUV_WERROR=ON \
  -DRUV_BUILD_TOOLS=OFF -DRUV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
logs=$build/valgrind
rm -rf "$logs"
mkdir -p "$logs"

# One line per program run, tab-separated: working directory, then the command.
ctest --test-dir "$build" --show-only=json-v1 >"$logs/tests.json"
python3 - "$logs/tests.json" "$filter" >"$logs/runs.txt" <<'EOF'
import json, os, re, sys
tests = json.load(open(sys.argv[1]))["tests"]
seen = set()
for test in tests:
    command = test.get("command")
    if not command or os.path.basename(command[0]) in ("cmake", "ctest", "python3", "sh", "bash"):
        continue
    if not re.search(sys.argv[2], command[0]):
        continue
    # A discovered GoogleTest case: run its whole program once instead.
    if any(arg.startswith("--gtest_filter") for arg in command[1:]):
        command = command[:1]
    wd = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    key = (wd, tuple(command))
    if key not in seen:
        seen.add(key)
        print("\t".join([wd] + command))
EOF

# Every golden vector through the example host, as a host would decode it.
decoder=$build/examples/decode_to_raw
manifest=tests/vectors/streams/manifest.txt
if [ -x "$decoder" ] && [ -f "$manifest" ]; then
  grep -v '^#' "$manifest" | awk 'NF == 3 {print $1, $2}' | while read -r stream mode; do
    printf '.\t%s\t%s\t%s\t%s\n' "$PWD/$decoder" "$mode" "$PWD/tests/vectors/streams/$stream" "$PWD/$logs/$stream.raw"
  done >>"$logs/runs.txt"
fi
[ -s "$logs/runs.txt" ] || { echo "valgrind: nothing to run" >&2; exit 2; }

run_one() {
  local logs=$1 line=$2
  IFS=$'\t' read -r -a fields <<<"$line"
  local wd=${fields[0]} name
  name=$(basename "${fields[1]}")-$(printf '%s' "$line" | md5sum | cut -c1-8)
  if (cd "$wd" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --log-file="$logs/$name.log" "${fields[@]:1}" >"$logs/$name.out" 2>&1); then
    echo "clean   ${fields[*]:1}"
  else
    echo "FAILED  ${fields[*]:1}  (see $logs/$name.log)"
    return 1
  fi
}
export -f run_one
echo "valgrind: $(wc -l <"$logs/runs.txt") programs"
if tr '\n' '\0' <"$logs/runs.txt" | xargs -0 -P "$(nproc)" -I{} bash -c 'run_one "$0" "$1"' "$PWD/$logs" {}; then
  echo "valgrind: clean"
else
  echo "valgrind: errors found" >&2
  exit 1
fi
