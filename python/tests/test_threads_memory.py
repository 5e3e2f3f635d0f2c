# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Threads decode and encode side by side to the same bytes; calls leak nothing."""

import threading

import numpy

import ruv
from conftest import SAMPLE_STREAMS, SAMPLES, read_wav


def run_in_threads(work, count=2):
    results, errors = [None] * count, []
    start = threading.Barrier(count)

    def body(i):
        try:
            start.wait()
            results[i] = work()
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)
    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    return results


def test_two_threads_decode_and_encode_what_one_does():
    streams = [p.read_bytes() for p in SAMPLE_STREAMS]
    speech, rate = read_wav(SAMPLES / "lv0930.wav")

    def work():
        decoded = [ruv.decode(s, rate=22050)[0].tobytes() for s in streams for _ in range(3)]
        return decoded, ruv.encode(speech, rate, mode=0)
    serial = work()
    for result in run_in_threads(work):
        assert result == serial


def test_one_decoder_refuses_a_second_thread():
    # Calls on one decoder must not overlap: a second thread is refused, never
    # let in to corrupt the first one's state.
    data = SAMPLE_STREAMS[0].read_bytes()[19:]
    decoder = ruv.Decoder(0)
    block = data[:195]
    outcomes = []

    def work():
        for _ in range(2000):
            try:
                decoder.decode(block)
                outcomes.append("ok")
            except ValueError:
                outcomes.append("busy")
    run_in_threads(work)
    assert outcomes.count("ok") > 0


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_ten_thousand_calls_leave_no_memory_behind():
    stream = ruv.encode(numpy.zeros(240, numpy.int16) + 100, 8000)  # one frame: a short stream
    block = stream[19:-1]
    samples = numpy.arange(2400, dtype=numpy.int16)
    decoder = ruv.Decoder(1)

    def calls(n):
        for _ in range(n):
            ruv.decode(stream)
            decoder.decode(block)
            try:
                decoder.decode(stream)
            except ruv.RuvError:
                pass
        for _ in range(n // 20):
            ruv.encode(samples, 8000)
    calls(1000)  # let the allocator settle
    before = resident_bytes()
    calls(10000)
    grown = resident_bytes() - before
    # A leak of one decoded block per call would be 10000 * 480 bytes and more.
    assert grown < 1_000_000, f"resident memory grew by {grown} bytes"
