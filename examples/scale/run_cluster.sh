#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# The same batch as run_local.sh, against a Dask scheduler and two workers
# started here on 127.0.0.1, the way a cluster of machines runs it (give the
# scheduler's address to workers elsewhere instead). Stops them by their
# process ids when done or interrupted.
#   examples/scale/run_cluster.sh [CLIPS] [PORT]       (defaults: 40 clips, port 8786)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
clips=${1:-40}
port=${2:-8786}
work=${RUV_SCALE_DIR:-$root/out/scale}
export PYTHONPATH=$root/build/python${PYTHONPATH:+:$PYTHONPATH}
address=tcp://127.0.0.1:$port
mkdir -p "$work/cluster-logs"
[ -f "$work/corpus/manifest.jsonl" ] || /usr/bin/python3 "$root/examples/scale/make_corpus.py" "$work/corpus" --clips "$clips" --corrupt 1

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT

dask-scheduler --host 127.0.0.1 --port "$port" --no-dashboard >"$work/cluster-logs/scheduler.log" 2>&1 &
pids+=($!)
for i in 1 2; do
  dask-worker "$address" --nworkers 1 --nthreads 1 --host 127.0.0.1 --no-dashboard \
    >"$work/cluster-logs/worker$i.log" 2>&1 &
  pids+=($!)
done

status=0
/usr/bin/python3 -m ruv.batch "$work/corpus/manifest.jsonl" "$work/cluster" --scheduler "$address" || status=$?
[ "$status" -le 1 ] || exit "$status"
echo "report: $work/cluster/report.jsonl"
