# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""report.py end to end on a one-second clip, with the build's ruv_peers
(one pass, no callgrind, no Google Benchmark suites):

- without matplotlib it stops before measuring and leaves the page alone;
- the load average on the page is the one from before its own runs.

    python3 bench/peers/report_test.py BUILD
Exit status 77 (a CTest skip) where matplotlib is not installed.
"""
import importlib.util
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "report.py")
BUILD = None


def write_clip(path, seconds=1.0):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        n = int(seconds * 8000)
        w.writeframes(b"".join(struct.pack("<h", int(4000 * math.sin(i * 0.11) * math.sin(i * 0.0013)))
                               for i in range(n)))


class ReportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.clips = os.path.join(self.tmp.name, "clips with space")
        self.out = os.path.join(self.tmp.name, "out")
        os.makedirs(self.clips)
        os.makedirs(self.out)
        write_clip(os.path.join(self.clips, "speed60.wav"))
        self.argv = ["--build", BUILD, "--clips", self.clips, "--passes", "1", "--no-callgrind", "--no-gbench",
                     "--out", self.out]

    def tearDown(self):
        self.tmp.cleanup()

    def test_without_matplotlib_stops_first_and_keeps_the_page(self):
        shadow = os.path.join(self.tmp.name, "shadow", "matplotlib")
        os.makedirs(shadow)
        with open(os.path.join(shadow, "__init__.py"), "w") as f:
            f.write('raise ImportError("No module named matplotlib")\n')
        page = os.path.join(self.out, "performance.md")
        with open(page, "w") as f:
            f.write("the page as it was\n")
        env = dict(os.environ, PYTHONPATH=os.path.dirname(shadow))
        r = subprocess.run([sys.executable, REPORT] + self.argv, env=env, capture_output=True, text=True)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("python3-matplotlib", r.stderr)
        self.assertNotIn("ruv_peers", r.stderr)  # nothing was measured
        with open(page) as f:
            self.assertEqual(f.read(), "the page as it was\n")
        self.assertEqual(sorted(os.listdir(self.out)), ["performance.md"])

    def test_load_average_is_taken_before_the_runs(self):
        spec = importlib.util.spec_from_file_location("report", REPORT)
        report = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(report)
        measured = []
        real_run_peers = report.run_peers

        def run_peers(*a):
            figures = real_run_peers(*a)
            measured.append(True)
            return figures

        saved = (report.run_peers, os.getloadavg, sys.argv)
        report.run_peers = run_peers
        # The machine is quiet before the run and busy after it.
        os.getloadavg = lambda: (9.5, 9.5, 9.5) if measured else (0.5, 0.5, 0.5)
        sys.argv = ["report.py"] + self.argv
        try:
            report.main()
        finally:
            report.run_peers, os.getloadavg, sys.argv = saved
        self.assertTrue(measured)
        with open(os.path.join(self.out, "performance.md")) as f:
            load = [line for line in f if line.startswith("- Load average")]
        self.assertEqual(len(load), 1)
        self.assertIn("when the report started (1, 5, 15 min): 0.5, 0.5, 0.5.", load[0])
        self.assertEqual(sorted(os.listdir(self.out)),
                         ["performance.md", "performance.png", "performance_targets.png"])


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    if importlib.util.find_spec("matplotlib") is None:
        print("matplotlib is not installed (python3-matplotlib): report.py not tested")
        sys.exit(77)
    unittest.main()
