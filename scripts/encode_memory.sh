#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Peak memory of `ruv encode` on one hour of 8000 Hz mono speech, as a WAV
# file, a FLAC file and headerless PCM from a pipe (which must give the same
# stream as the WAV file): encoding reads its input in pieces, so the figure
# stays the same whatever the length. Needs sox and GNU time (/usr/bin/time).
#   scripts/encode_memory.sh [BUILD_DIR]     default build/
set -euo pipefail
cd "$(dirname "$0")/.."
ruv=${1:-build}/tools/ruv
[ -x "$ruv" ] || { echo "encode_memory: build $ruv first (scripts/test.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An hour of the sample speech, repeated.
sox samples/lv0880.wav -r 8000 -c 1 -b 16 "$work/hour.wav" repeat 1199
sox "$work/hour.wav" "$work/hour.flac"
peak() { /usr/bin/time -f '%M' -o "$work/kb" "$@" >/dev/null 2>&1 && echo "$(( $(cat "$work/kb") / 1024 )) MB"; }
printf '%-22s %s\n' input 'peak memory (maximum resident set)'
printf '%-22s %s\n' "one hour, WAV" "$(peak "$ruv" encode -q -f "$work/hour.wav" -o "$work/wav.ruv")"
printf '%-22s %s\n' "one hour, FLAC" "$(peak "$ruv" encode -q -f "$work/hour.flac" -o "$work/flac.ruv")"
sox "$work/hour.wav" -t raw "$work/hour.raw"
printf '%-22s %s\n' "one hour, raw pipe" "$(peak sh -c "cat '$work/hour.raw' | '$ruv' encode -q -f - --raw -o '$work/raw.ruv'")"
cmp -s "$work/wav.ruv" "$work/raw.ruv" && echo "WAV and raw inputs give the same stream" || { echo "streams differ" >&2; exit 1; }
