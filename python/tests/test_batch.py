# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""python3 -m ruv.batch: the same report in one process, on a local cluster and on a
scheduler's workers; error rows for bad input; resumable; survives a killed worker."""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import time

import numpy
import pytest

import ruv
from ruv.batch import Settings, read_manifest, run_batch
from conftest import SOURCE, write_wav

MAKE_CORPUS = SOURCE / "examples" / "scale" / "make_corpus.py"


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    if shutil.which("espeak-ng") is None:
        pytest.skip("espeak-ng is not installed (scripts/setup.sh installs it)")
    out = tmp_path_factory.mktemp("corpus")
    subprocess.run([sys.executable, str(MAKE_CORPUS), str(out), "--clips", "8", "--corrupt", "1"], check=True,
                   capture_output=True)
    return out / "manifest.jsonl"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A dask-scheduler and two dask-worker processes on 127.0.0.1, stopped by pid."""
    logs = tmp_path_factory.mktemp("cluster")
    address = f"tcp://127.0.0.1:{free_port()}"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", address.rsplit(":", 1)[1],
                                   "--no-dashboard"], stdout=open(logs / "scheduler.log", "wb"),
                                  stderr=subprocess.STDOUT, env=env)]
    for i in range(2):
        processes.append(subprocess.Popen(["dask-worker", address, "--nworkers", "1", "--nthreads", "1",
                                           "--host", "127.0.0.1", "--no-dashboard"],
                                          stdout=open(logs / f"worker{i}.log", "wb"), stderr=subprocess.STDOUT,
                                          env=env))
    try:
        from distributed import Client
        with Client(address, timeout="60s") as client:
            client.wait_for_workers(2, timeout=120)
        yield address
    finally:
        for p in processes:
            p.terminate()
        for p in processes:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()


@pytest.fixture(scope="module")
def serial_report(corpus, tmp_path_factory):
    out = tmp_path_factory.mktemp("serial")
    result = run_batch(read_manifest(corpus), out, "serial")
    return out, result


def test_serial_report_has_a_row_per_item_and_one_error_row(corpus, serial_report):
    out, result = serial_report
    rows = [json.loads(line) for line in (out / "report.jsonl").read_text().splitlines()]
    assert [r["id"] for r in rows] == sorted(item.id for item in read_manifest(corpus))
    errors = [r for r in rows if r["status"] != "ok"]
    assert [(r["id"], r["error"]) for r in errors] == [("corrupt00", "RuvErrBadAudio")]
    summary = json.loads((out / "summary.json").read_text())
    assert summary["failures_by_error"] == {"RuvErrBadAudio": 1} and summary["ok"] == 8
    # The outputs are what the package makes of each input, sharded.
    for row in rows:
        if row["status"] == "ok":
            stream = ruv.encode(ruv.read_speech(row["path"]), 8000)
            stored = list((out / "streams").glob(f"shard-*/{row['id']}-*.ruv"))
            assert len(stored) == 1 and stored[0].read_bytes() == stream
            assert row["bytes"] == len(stream) and row["segmental_snr_db"] > 0
    assert not list(out.glob("**/.*.tmp"))


def test_local_cluster_and_scheduler_address_give_the_serial_report(corpus, serial_report, cluster, tmp_path):
    expected = (serial_report[0] / "report.jsonl").read_bytes()
    local = tmp_path / "local"
    run_batch(read_manifest(corpus), local, "local:2")
    assert (local / "report.jsonl").read_bytes() == expected
    remote = tmp_path / "remote"
    done = subprocess.run([sys.executable, "-m", "ruv.batch", str(corpus), str(remote), "--scheduler", cluster,
                           "--no-progress"], capture_output=True, text=True)
    assert done.returncode == 1, done.stderr  # 1: some items failed, the report is complete
    assert (remote / "report.jsonl").read_bytes() == expected
    assert json.loads(done.stdout)["failed"] == 1


def test_a_rerun_recomputes_nothing(corpus, serial_report):
    out, _ = serial_report
    stamps = {p: p.stat().st_mtime_ns for p in out.glob("streams/**/*.ruv")}
    report = (out / "report.jsonl").read_bytes()
    result = run_batch(read_manifest(corpus), out, "serial")
    assert (result.computed, result.skipped) == (0, 9)
    assert {p: p.stat().st_mtime_ns for p in out.glob("streams/**/*.ruv")} == stamps
    assert (out / "report.jsonl").read_bytes() == report
    with pytest.raises(ValueError):
        run_batch(read_manifest(corpus), out, "serial", Settings(mode=0))
    with pytest.raises(ValueError):
        run_batch(read_manifest(corpus), out, "serial", Settings(complexity=0))


def test_a_worker_killed_mid_run_still_gives_the_whole_report(corpus, serial_report, cluster, tmp_path):
    from distributed import Client
    with Client(cluster, timeout="60s") as client:
        pids = list(client.run(os.getpid).values())
    killed = []

    def on_row(row):
        if not killed:
            os.kill(pids[0], signal.SIGKILL)  # the nanny starts a new worker
            killed.append(pids[0])
    out = tmp_path / "killed"
    result = run_batch(read_manifest(corpus), out, cluster, on_row=on_row)
    assert killed and result.computed == 9
    assert (out / "report.jsonl").read_bytes() == (serial_report[0] / "report.jsonl").read_bytes()
    assert not list(out.glob("**/.*.tmp"))
    # The cluster recovers for whoever comes next.
    with Client(cluster, timeout="60s") as client:
        client.wait_for_workers(2, timeout=120)


@pytest.mark.parametrize("argv,message", [
    (["--scheduler", "local:0"], "local:N"),
    (["--scheduler", "mpi"], "serial, local:N"),
    (["--mode", "1", "--bitrate", "4000"], "mode 2"),
    (["--complexity", "11"], "complexity"),
])
def test_bad_commands_exit_2_with_a_message(corpus, tmp_path, argv, message):
    done = subprocess.run([sys.executable, "-m", "ruv.batch", str(corpus), str(tmp_path / "o"), "--no-progress",
                           *argv], capture_output=True, text=True)
    assert done.returncode == 2 and message in done.stderr, done.stderr


def test_a_folder_is_a_manifest(corpus, tmp_path):
    items = read_manifest(corpus.parent / "audio")
    assert [i.id for i in items] == sorted(p.name for p in (corpus.parent / "audio").iterdir())


def tone(seconds, rate=8000):
    t = numpy.arange(int(seconds * rate)) / rate
    return (8000 * numpy.sin(2 * numpy.pi * 440 * t)).astype(numpy.int16)


def test_names_that_are_not_utf8_are_items_like_any_other(tmp_path):
    # Old archives hold names in other encodings; Python lists them with
    # surrogate escapes, and they must neither stop the batch nor its rerun.
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    write_wav(corpus / "plain.wav", tone(0.5), 8000)
    try:
        shutil.copyfile(corpus / "plain.wav", os.path.join(os.fsencode(corpus), b"caf\xe9.wav"))
    except OSError:
        pytest.skip("the file system refuses the name")
    items = read_manifest(corpus)
    result = run_batch(items, tmp_path / "out", "serial")
    assert [r["status"] for r in result.rows] == ["ok", "ok"], result.rows
    assert len({r["stream_sha256"] for r in result.rows}) == 1
    again = run_batch(items, tmp_path / "out", "serial")
    assert (again.computed, again.skipped) == (0, 2)


def strict_json(line):
    """json.loads without the NaN and Infinity that no other JSON reader takes."""
    def refuse(constant):
        raise ValueError(f"{constant} is not JSON")
    return json.loads(line, parse_constant=refuse)


def test_clips_without_speech_give_rows_of_plain_json(tmp_path):
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    clips = {"silent": numpy.zeros(8000, numpy.int16), "empty": numpy.zeros(0, numpy.int16),
             "one_sample": numpy.array([1000], numpy.int16), "tone": tone(0.5)}
    for name, samples in clips.items():
        write_wav(corpus / f"{name}.wav", samples, 8000)
    run_batch(read_manifest(corpus), tmp_path / "out", "serial")
    rows = [strict_json(line) for line in (tmp_path / "out" / "report.jsonl").read_text().splitlines()]
    assert [(r["id"], r["status"]) for r in rows] == [(f"{n}.wav", "ok") for n in sorted(clips)]
    assert all(strict_json(p.read_text()) for p in (tmp_path / "out" / "rows").glob("*/*.json"))
    # A silent reference has no signal-to-noise ratio: null, not -Infinity.
    assert next(r for r in rows if r["id"] == "silent.wav")["snr_db"] is None


def test_an_output_folder_inside_the_corpus_folder_is_no_input(tmp_path, capsys):
    from ruv.batch.__main__ import main
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    write_wav(corpus / "tone.wav", tone(0.5), 8000)
    argv = [str(corpus), str(corpus / "out"), "--no-progress"]
    summaries = []
    for _ in range(2):
        assert main(argv) == 0
        summaries.append(json.loads(capsys.readouterr().out))
    # The rerun finds only the corpus's clip, done: not the decoded PCM beside it.
    assert [(s["items"], s["computed"], s["skipped"]) for s in summaries] == [(1, 1, 0), (1, 0, 1)]
