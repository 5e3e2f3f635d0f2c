# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""scripts/loss_quality.py on a one-clip set: a wrong --update file or
--seeds fails before anything is measured, with a message, and a good
--update replaces only the table between the markers.

    python3 tests/scripts/loss_quality_test.py path/to/ruv
"""
import math
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "loss_quality.py"
RUV = None


class LossQualityTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name)
        self.clips = self.dir / "clips é"
        self.clips.mkdir()
        with wave.open(str(self.clips / "tone.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(i * 0.2))) for i in range(8000)))

    def tearDown(self):
        self.tmp.cleanup()

    def run_script(self, *args):
        return subprocess.run([sys.executable, str(SCRIPT), str(self.clips), "--ruv", RUV, *args],
                              capture_output=True, text=True, timeout=120)

    def test_wrong_update_file_or_seeds_fail_before_measuring(self):
        unmarked = self.dir / "unmarked.md"
        unmarked.write_text("no markers here\n")
        cases = [
            ("missing file", ["--seeds", "1", "--update", str(self.dir / "none.md")], "cannot read"),
            ("no markers", ["--seeds", "1", "--update", str(unmarked)], "markers"),
            ("no seeds", ["--seeds", "0"], "--seeds"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                r = self.run_script(*args)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(message, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertEqual(r.stdout, "")  # no table: nothing was measured
        self.assertEqual(unmarked.read_text(), "no markers here\n")

    def test_update_replaces_only_the_table(self):
        page = self.dir / "page.md"
        page.write_text("before\n<!-- loss-table -->\nold table\n<!-- /loss-table -->\nafter\n")
        r = self.run_script("--seeds", "1", "--update", str(page))
        self.assertEqual(r.returncode, 0, r.stderr)
        text = page.read_text()
        self.assertTrue(text.startswith("before\n<!-- loss-table -->\n| coding mode | loss |"), text)
        self.assertTrue(text.endswith("<!-- /loss-table -->\nafter\n"), text)
        self.assertNotIn("old table", text)


if __name__ == "__main__":
    RUV = os.path.abspath(sys.argv.pop(1))
    unittest.main()
