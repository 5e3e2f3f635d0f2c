# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""The package installs into a virtual environment that sees Debian's numpy, and
needs no library of ours at run time."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import SAMPLE_STREAMS

CHECK = """
import pathlib, sys, ruv
samples, rate = ruv.decode(sys.argv[1])
print(pathlib.Path(ruv.__file__).resolve())
print(pathlib.Path(ruv._ruv.__file__).resolve())
print(len(samples), rate, samples.dtype)
"""


def test_installs_into_a_venv_and_runs_from_it(tmp_path):
    cmake, build = os.environ.get("RUV_CMAKE"), os.environ.get("RUV_BUILD_DIR")
    if not cmake or not build:
        pytest.skip("RUV_CMAKE and RUV_BUILD_DIR unset: run the tests through ctest")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)], check=True)
    subprocess.run([cmake, "--install", build, "--component", "python", "--prefix", str(venv)], check=True,
                   capture_output=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    done = subprocess.run([str(venv / "bin" / "python"), "-c", CHECK, str(SAMPLE_STREAMS[0])], cwd=tmp_path,
                          env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    package, extension, decoded = done.stdout.splitlines()
    assert pathlib.Path(package).is_relative_to(venv.resolve())
    assert decoded.endswith("8000 int16")
    # Linked statically: the extension needs no libruv (nor any library of the
    # build tree) from the loader.
    needed = subprocess.run(["ldd", extension], capture_output=True, text=True).stdout
    assert "libruv" not in needed and "not found" not in needed, needed
    # The stubs and the typing marker come along.
    installed = pathlib.Path(extension).parent
    assert (installed / "_ruv.pyi").exists() and (installed / "py.typed").exists()
