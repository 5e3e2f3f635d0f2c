#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz/ and
# runs every target for a bounded time, all at once, each from its seed corpus
# in fuzz/corpus/<target>/ and a working corpus in build-fuzz/corpus/<target>/.
#   scripts/fuzz.sh                    60 s per target
#   scripts/fuzz.sh --time 600         ten minutes per target
#   scripts/fuzz.sh --ci               30 s per target
#   scripts/fuzz.sh --long             a campaign: ten million executions per
#                                      target (each target on its own core)
#   scripts/fuzz.sh --fork 3 ...       three fuzzing processes per target
#   scripts/fuzz.sh --build DIR ...    build and work in DIR instead of build-fuzz/
#   scripts/fuzz.sh -- decode_block    only the named targets
# RUV_FUZZ_TIME sets the seconds when --time is not given. Prints executions,
# executions per second and findings per target; exits 1 when any target found a crash, a leak, a
# timeout, an out-of-memory or a broken promise (an abort in a target's
# checks). Findings are kept in build-fuzz/findings/<target>/, logs in
# build-fuzz/logs/<target>.log; a finding replays with
#   build-fuzz/fuzz/<target>_fuzzer FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${RUV_FUZZ_TIME:-60}
fork=0
runs=0
build=build-fuzz
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=30 ;;
    --long) runs=10000000; seconds=0 ;;
    --time) shift; seconds=$1 ;;
    --fork) shift; fork=$1 ;;
    --build) shift; build=$1 ;;
    --) shift; targets=("$@"); break ;;
    *) echo "usage: scripts/fuzz.sh [--ci | --long] [--time SECONDS] [--fork N] [--build DIR] [-- TARGET...]" >&2; exit 2 ;;
  esac
  shift
done

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUV_WERROR=ON \
  -DRUV_BUILD_FUZZ=ON -DRUV_SANITIZE=address,undefined \
  -DRUV_BUILD_TESTS=OFF -DRUV_BUILD_TOOLS=OFF -DRUV_BUILD_BENCH=OFF >/dev/null

# The configure lists the targets whose code under test exists.
[ ${#targets[@]} -gt 0 ] || read -r -a targets <"$build/fuzz/targets.txt"
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets" >&2; exit 2; }
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

mkdir -p "$build/logs"
touch "$build/logs/run.stamp"
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/findings/$name/")
  [ "$runs" -gt 0 ] && args+=(-runs="$runs")
  [ "$fork" -gt 0 ] && args+=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "$build/fuzz/${name}_fuzzer" "${args[@]}" "$build/corpus/$name" "fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done
if [ "$runs" -gt 0 ]; then
  echo "fuzz: running ${targets[*]} for $runs executions each"
else
  echo "fuzz: running ${targets[*]} for $seconds s each"
fi

failed=0
printf '%-22s %14s %9s %9s %s\n' target executions 'execs/s' findings status
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$build/logs/$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{s += $2} END {print s + 0}' || true)
  # Fork mode reports its total in the progress lines instead.
  [ "${execs:-0}" -gt 0 ] || execs=$({ grep -o '^#[0-9]*' "$log" || true; } | tail -1 | tr -d '#')
  rate=$({ grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" || true; } | awk '{s += $2} END {print s + 0}')
  findings=$(find "$build/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -newer "$build/logs/run.stamp" | wc -l)
  status=clean
  if [ "$rc" -ne 0 ] || [ "$findings" -gt 0 ]; then
    status="FOUND (exit $rc, see $log)"
    failed=1
    tail -n 40 "$log" >&2
  fi
  printf '%-22s %14s %9s %9s %s\n' "$name" "${execs:-0}" "${rate:-0}" "$findings" "$status"
done
exit $failed
