#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Figures for the Python package (printed, never asserted):

1. ruv.decode of a 60 s stream against the C library (libruvfile.so's
   RuvFileOpenMemory + RuvFileDecodeAll through ctypes) in the same run:
   the minimum of interleaved passes, and their ratio.
2. ruv.batch throughput on an espeak-ng corpus with 1, 2, 4 and 8 workers.

    PYTHONPATH=build/python python3 python/bench/bench_python.py [SPEECH.wav] [--clips N] [--skip-batch]
"""

import argparse
import ctypes
import pathlib
import sys
import tempfile
import time

import numpy

import ruv
from ruv.batch import read_manifest, run_batch

ROOT = pathlib.Path(__file__).resolve().parents[2]


class Options(ctypes.Structure):
    _fields_ = [("codingMode", ctypes.c_int32), ("sampleRate", ctypes.c_uint32), ("sampleBits", ctypes.c_uint32),
                ("flags", ctypes.c_uint32), ("readChunk", ctypes.c_uint32), ("allocator", ctypes.c_void_p),
                ("memory", ctypes.c_void_p), ("memoryBytes", ctypes.c_size_t)]


def c_decoder(build):
    lib = ctypes.CDLL(str(build / "ruvfile" / "libruvfile.so"))
    lib.RuvFileOpenMemory.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(Options),
                                      ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p]
    lib.RuvFileDecodeAll.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    lib.RuvFileClose.argtypes = [ctypes.c_void_p]
    lib.RuvFileOptionsInit.argtypes = [ctypes.POINTER(Options)]

    def decode(stream, out):
        options = Options()
        lib.RuvFileOptionsInit(ctypes.byref(options))
        handle = ctypes.c_void_p()
        error = ctypes.create_string_buffer(512)
        assert lib.RuvFileOpenMemory(stream, len(stream), ctypes.byref(options), ctypes.byref(handle), error) == 0
        written = ctypes.c_size_t()
        assert lib.RuvFileDecodeAll(handle, out.ctypes.data, out.nbytes, ctypes.byref(written)) in (0, 1)
        lib.RuvFileClose(handle)
        return written.value
    return decode


def decode_figures(speech_path, build, passes=9):
    stream = ruv.encode(ruv.read_speech(speech_path), 8000, mode=1)
    samples, _ = ruv.decode(stream)
    c_decode = c_decoder(build)
    out = numpy.empty(len(samples) + 4096, numpy.int16)
    assert c_decode(stream, out) == samples.nbytes and numpy.array_equal(out[:len(samples)], samples)
    py_times, c_times = [], []
    for _ in range(passes):
        t = time.perf_counter(); ruv.decode(stream); py_times.append(time.perf_counter() - t)
        t = time.perf_counter(); c_decode(stream, out); c_times.append(time.perf_counter() - t)
    seconds = len(samples) / 8000
    print(f"decode of {seconds:.1f} s (mode 1, {len(stream)} bytes), minimum of {passes} interleaved passes:")
    print(f"  C library (ruvfile)  {min(c_times) * 1e3:8.2f} ms")
    print(f"  ruv.decode (Python)  {min(py_times) * 1e3:8.2f} ms   ratio {min(py_times) / min(c_times):.3f}")


def batch_figures(clips):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        import subprocess
        subprocess.run([sys.executable, str(ROOT / "examples" / "scale" / "make_corpus.py"), str(work / "corpus"),
                        "--clips", str(clips)], check=True, capture_output=True)
        items = read_manifest(work / "corpus" / "manifest.jsonl")
        print(f"ruv.batch on {len(items)} espeak-ng clips (mode 1, local cluster, startup included):")
        for workers in (1, 2, 4, 8):
            start = time.perf_counter()
            result = run_batch(items, work / f"out{workers}", f"local:{workers}")
            wall = time.perf_counter() - start
            speech = sum(r["duration_s"] for r in result.rows)
            print(f"  {workers} workers  {wall:6.2f} s  {len(items) / wall:6.1f} items/s  "
                  f"{speech / wall:7.1f}x real time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("speech", nargs="?", default="/work/clips/speed60.wav")
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--clips", type=int, default=160)
    parser.add_argument("--skip-batch", action="store_true")
    args = parser.parse_args()
    decode_figures(args.speech, pathlib.Path(args.build))
    if not args.skip_batch:
        batch_figures(args.clips)


if __name__ == "__main__":
    main()
