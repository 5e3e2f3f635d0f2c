# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""scripts/quality_report.py on a one-clip set, with a stand-in PESQ tool
that prints a fixed score: wrong paths and arguments fail at once with a
message (never a traceback), and the report claims only what it measured.

    python3 tests/scripts/quality_report_test.py path/to/ruv
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "quality_report.py")
RUV = None


class QualityReportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.clips = os.path.join(self.tmp.name, "clips é")
        os.makedirs(self.clips)
        with wave.open(os.path.join(self.clips, "tone.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(i * 0.2))) for i in range(8000)))
        with open(os.path.join(self.clips, "LIST"), "w") as f:
            f.write("tone\n")
        self.pesq = os.path.join(self.tmp.name, "pesq.sh")
        with open(self.pesq, "w") as f:
            f.write("#!/bin/sh\necho 3.00 3.10\n")
        os.chmod(self.pesq, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def run_report(self, *args, pesq=None, clips=None):
        argv = [sys.executable, SCRIPT, "--pesq", pesq or self.pesq, "--ruv", RUV, "--clips", clips or self.clips,
                "--no-speed", *args]
        return subprocess.run(argv, capture_output=True, text=True, timeout=120)

    def test_bad_paths_and_arguments_fail_clearly(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.makedirs(empty)
        with open(os.path.join(empty, "LIST"), "w") as f:
            f.write("\n")
        cases = [
            ("no PESQ tool", dict(pesq=os.path.join(self.tmp.name, "no pesq")), [], "--pesq"),
            ("no clip folder", dict(clips=os.path.join(self.tmp.name, "none")), [], "LIST"),
            ("empty LIST", dict(clips=empty), [], "names no clips"),
            ("no jobs", {}, ["--jobs", "0"], "--jobs"),
            ("no rounds", {}, ["--rounds", "0"], "--rounds"),
        ]
        for what, where, args, message in cases:
            with self.subTest(what):
                r = self.run_report(*args, **where)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(message, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_claims_only_what_it_measured(self):
        r = self.run_report("--only", "ruv mode 1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("| ruv mode 1 | ", r.stdout)
        # No mode-2 --bitrate step ran, so nothing can be said of their order.
        self.assertNotIn("rising with every --bitrate step", r.stdout)


if __name__ == "__main__":
    RUV = os.path.abspath(sys.argv.pop(1))
    unittest.main()
