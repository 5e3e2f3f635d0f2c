# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Paths the tests share: the repository's samples and vectors, the ruv tool."""

import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("RUV_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
SAMPLES = SOURCE / "samples"
VECTORS = SOURCE / "tests" / "vectors" / "streams"
SAMPLE_STREAMS = sorted(SAMPLES.glob("*.ruv"))


@pytest.fixture(scope="session")
def tool():
    """Runs the ruv command built beside the package; returns its stdout bytes."""
    path = os.environ.get("RUV_TOOL")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("the ruv tool is not built (RUV_TOOL unset): run the tests through ctest")

    def run(*args, check=True):
        done = subprocess.run([path, *map(str, args)], capture_output=True, check=False)
        if check and done.returncode != 0:
            raise AssertionError(f"ruv {' '.join(map(str, args))}: {done.stderr.decode()}")
        return done.stdout
    return run


def read_wav(path):
    """16-bit mono WAV samples and rate, without the package."""
    import wave
    import numpy
    with wave.open(str(path)) as w:
        assert w.getsampwidth() == 2
        samples = numpy.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, w.getnchannels())
        return samples.T.copy(), w.getframerate()


def write_wav(path, samples, rate):
    """Writes int16 samples of shape [channels, n] as a WAV file."""
    import wave
    import numpy
    samples = numpy.atleast_2d(samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(samples.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.T.astype("<i2").tobytes())
