# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Running a batch: in this process, on a local Dask cluster or on a scheduler's workers."""

import contextlib
import json
import pathlib
import time
from collections import Counter
from dataclasses import dataclass, field
from typing import Callable, List, Optional

from .manifest import Item
from .report import (Settings, process_item, row_path, settings_json, write_atomically)


@dataclass
class BatchResult:
    rows: List[dict]                 # every item's row, sorted by id
    computed: int                    # items worked on in this run
    skipped: int                     # items done by an earlier run
    seconds: float                   # wall time of this run
    summary: dict = field(default_factory=dict)


class SchedulerError(ValueError):
    """A --scheduler value that names no way of running."""


def parse_scheduler(text: str):
    """("serial", None) | ("local", N) | ("address", "tcp://HOST:PORT")."""
    if text == "serial":
        return "serial", None
    if text.startswith("local:"):
        try:
            workers = int(text[len("local:"):])
        except ValueError:
            workers = 0
        if workers < 1:
            raise SchedulerError(f"--scheduler {text}: local:N needs a worker count of at least 1")
        return "local", workers
    if text.startswith(("tcp://", "tls://")):
        return "address", text
    raise SchedulerError(f"--scheduler {text}: use serial, local:N or tcp://HOST:PORT")


def _check_settings(out: pathlib.Path, settings: Settings) -> None:
    """Stores the settings on the first run; a rerun must match them."""
    path = out / "settings.json"
    wanted = settings_json(settings)
    if path.exists():
        if path.read_text().strip() != wanted:
            raise SchedulerError(f"{out}: made with other settings ({path.read_text().strip()}); "
                                 "use a new output folder or the same settings")
    else:
        write_atomically(path, (wanted + "\n").encode())


def _done_rows(out: pathlib.Path, items: List[Item], settings: Settings):
    done = {}
    for item in items:
        path = row_path(out, item.id, settings.shards)
        if path.exists():
            row = json.loads(path.read_text())
            if row.get("path") == item.path:
                done[item.id] = row
    return done


@contextlib.contextmanager
def _client(kind, value):
    from distributed import Client, LocalCluster
    if kind == "local":
        with LocalCluster(n_workers=value, threads_per_worker=1, processes=True, dashboard_address=":0",
                          silence_logs=40) as cluster, Client(cluster) as client:
            yield client
    else:
        with Client(value, timeout="30s") as client:
            yield client


def _run(kind, value, todo, settings, out, on_row):
    if kind == "serial":
        for item in todo:
            on_row(process_item(item, settings, str(out)))
        return
    from distributed import as_completed
    with _client(kind, value) as client:
        # pure=False: every item runs, even if an earlier run's task had the same key.
        futures = client.map(process_item, todo, settings=settings, out=str(out), pure=False, retries=2)
        for future in as_completed(futures):
            on_row(future.result())


def _remove_temporaries(out: pathlib.Path) -> None:
    """Temporary files left by workers that died while writing."""
    for path in out.glob("**/.*.tmp"):
        path.unlink(missing_ok=True)


def run_batch(items: List[Item], out, scheduler: str = "serial", settings: Settings = Settings(),
              on_row: Optional[Callable[[dict], None]] = None) -> BatchResult:
    """Encodes, decodes and scores every item not done yet; writes the report.

    out/streams/SHARD/*.ruv and out/pcm/SHARD/*.wav hold the outputs,
    out/rows/SHARD/*.json a row per item (its presence marks the item done),
    out/report.jsonl every row sorted by id, out/summary.json the totals.
    Every file is written by temporary file and rename. `on_row` is called
    with the rows of earlier runs first, then with each row as it arrives
    (the progress bar).
    """
    kind, value = parse_scheduler(scheduler)
    out = pathlib.Path(out)
    out.mkdir(parents=True, exist_ok=True)
    _check_settings(out, settings)
    done = _done_rows(out, items, settings)
    todo = [item for item in items if item.id not in done]
    start = time.monotonic()
    fresh = {}
    if on_row is not None:
        for row in done.values():
            on_row(row)

    def arrived(row):
        fresh[row["id"]] = row
        if on_row is not None:
            on_row(row)
    if todo:
        _run(kind, value, todo, settings, out, arrived)
        _remove_temporaries(out)
    seconds = time.monotonic() - start
    rows = sorted({**done, **fresh}.values(), key=lambda r: r["id"])
    write_atomically(out / "report.jsonl", "".join(json.dumps(r, sort_keys=True) + "\n" for r in rows).encode())
    result = BatchResult(rows, computed=len(fresh), skipped=len(done), seconds=seconds)
    result.summary = summarise(result, fresh)
    write_atomically(out / "summary.json", (json.dumps(result.summary, indent=2, sort_keys=True) + "\n").encode())
    return result


def summarise(result: BatchResult, fresh: dict) -> dict:
    ok = [r for r in result.rows if r["status"] == "ok"]
    speech = sum(r["duration_s"] for r in ok)
    computed_speech = sum(r["duration_s"] or 0 for r in fresh.values())
    return {
        "items": len(result.rows),
        "ok": len(ok),
        "failed": len(result.rows) - len(ok),
        "failures_by_error": dict(sorted(Counter(r["error"] for r in result.rows if r["status"] != "ok").items())),
        "hours": round(speech / 3600, 6),
        "computed": result.computed,
        "skipped": result.skipped,
        "seconds": round(result.seconds, 3),
        "times_real_time": round(computed_speech / result.seconds, 1) if result.seconds > 0 and fresh else None,
    }
