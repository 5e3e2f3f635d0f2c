# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""docs/api.md's decode_blocks on a stream whose second block is a counted
block of 15 mode-1 frames (261 bytes, more than one RuvDecodeBlock call
reads): it decodes the eight-frame block before it, then stops with a message
and a failing exit status instead of decoding the long block's last frames
from zero bits.

    decode_blocks_long_block.py PROGRAM WORKDIR
"""
import os
import subprocess
import sys

program, workdir = sys.argv[1], sys.argv[2]
os.makedirs(workdir, exist_ok=True)
stream_path = os.path.join(workdir, "long_block.ruv")
pcm_path = os.path.join(workdir, "long_block.raw")

header = bytes([0xF8, 0x1F, 0x40, 0x00, 0x01]) + bytes(14)  # 8000 Hz, version 1, untagged
eight_frames = bytes((1 + 8 * 138 + 7) // 8)  # bit 0, then eight frames of zero bits
counted = bytes([0xFA, 15]) + bytes((15 * 138 + 7) // 8)
with open(stream_path, "wb") as f:
    f.write(header + eight_frames + counted + bytes([0xF9]))

run = subprocess.run([program, "1", stream_path, pcm_path], capture_output=True, text=True)
failures = []
if run.returncode != 1:
    failures.append(f"exit status {run.returncode}, expected 1")
offset = len(header) + len(eight_frames)
if f"block at byte {offset}: {len(counted)} bytes" not in run.stderr:
    failures.append(f"message {run.stderr!r} does not name the block at byte {offset}")
if os.path.getsize(pcm_path) != 8 * 480:
    failures.append(f"{os.path.getsize(pcm_path)} bytes of PCM, expected the first block's 3840")
if failures:
    sys.exit("decode_blocks: " + "; ".join(failures))
