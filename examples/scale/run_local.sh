#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# A corpus through ruv.batch on a local Dask cluster of N worker processes.
#   examples/scale/run_local.sh [WORKERS] [CLIPS]      (defaults: 2 workers, 40 clips)
# Needs the build (bash scripts/demo.sh or scripts/test.sh) and espeak-ng.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
workers=${1:-2}
clips=${2:-40}
work=${RUV_SCALE_DIR:-$root/out/scale}
export PYTHONPATH=$root/build/python${PYTHONPATH:+:$PYTHONPATH}
[ -f "$work/corpus/manifest.jsonl" ] || /usr/bin/python3 "$root/examples/scale/make_corpus.py" "$work/corpus" --clips "$clips" --corrupt 1
status=0
/usr/bin/python3 -m ruv.batch "$work/corpus/manifest.jsonl" "$work/local-$workers" --scheduler "local:$workers" || status=$?
# Exit 1 means some items failed (the corrupt file): their rows say why.
[ "$status" -le 1 ] || exit "$status"
echo "report: $work/local-$workers/report.jsonl"
