#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpora of the fuzz targets from the golden-vector streams.

    fuzz/make_seeds.py [VECTOR_DIR [CORPUS_DIR]]

The streams' block lengths come from the vectors' manifest. Each seed wraps
real blocks in the input format of one target (see the comment at the top of
each *_fuzzer.cpp), so that fuzzing starts from frames that decode and from
every kind of block. Deterministic: running it again writes the same files.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
VECTORS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "vectors", "streams")
CORPUS = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "corpus")

RATE_BYTE = {0: 0, 4: 1, 5: 2}  # index into the targets' rate table
EIGHT_BIT = 1                   # flag byte bit 0
STRAY_FLAGS = 2                 # flag byte bit 1: every other flag bit set


def read_streams():
    streams = []
    with open(os.path.join(VECTORS, "manifest.txt")) as manifest:
        for line in manifest:
            fields = line.split()
            if len(fields) != 3 or line.startswith("#"):
                continue
            name, mode, lengths = fields[0], int(fields[1]), [int(n) for n in fields[2].split(",")]
            with open(os.path.join(VECTORS, name), "rb") as f:
                data = f.read()
            blocks, pos = [], 19
            for n in lengths:
                blocks.append(data[pos:pos + n])
                pos += n
            streams.append((name[:-4], mode, data[:19], blocks, data))
    return streams


def item(control, payload):
    assert len(payload) <= 255
    return bytes([control, len(payload)]) + payload


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    streams = read_streams()
    if not streams:
        sys.exit("no streams in " + VECTORS)
    configs = [(0, 0), (4, EIGHT_BIT), (5, STRAY_FLAGS), (0, EIGHT_BIT | STRAY_FLAGS)]
    for i, (name, mode, header, blocks, data) in enumerate(streams):
        rate, flags = configs[i % len(configs)]
        config = bytes([mode, RATE_BYTE[rate], flags, 0xA5 + i])
        # decode_block: the stream as a host decodes it, silence wanted (control 0)
        # or not (control 1), plus one call unhooked and one on a destroyed decoder.
        body = b"".join(item(i % 2, b) for b in blocks)
        body += item(2 << 3, blocks[0]) + item(3 << 3, blocks[1]) + item(0, blocks[0])
        write("decode_block", name, config + body)
        # silence_differential: each real block followed by a replaced silent
        # block and a frameless one that only the first decoder sees.
        body = b""
        for j, b in enumerate(blocks):
            body += item(0 if j % 2 else 1 << 3, b)
            body += item(4, blocks[1]) + item(5 | (j << 3), b[:2])
        body += item(6, blocks[0]) + item(0, blocks[0])
        write("silence_differential", name, config + body)
        # header_query: the stream's header, then its blocks' first bytes.
        write("header_query", name, bytes([i % 4, 19]) + header + b"".join(b[:2] for b in blocks))
    # Configurations that must be refused, and a decoder whose mode refuses blocks.
    _, _, _, blocks, _ = streams[0]
    for label, config in [("bad-version", bytes([0xD0, 0, 0, 0])), ("bad-rate", bytes([0, 12, 0, 0])),
                          ("bad-mode", bytes([12, 1, 1, 0]))]:
        write("decode_block", label, config + item(0, blocks[0]) + item(0, bytes([0xFE])))
    # Blocks at the edges: empty input (eight frames of zero bits), a counted
    # block of 255 frames longer than the decoder takes, a silent block decoded
    # with silenceWanted 2, an invalid and an end-of-stream block.
    noise = bytes((i * 167 + 13) % 256 for i in range(298))
    edges = (item(0, b"") + bytes([0x20, 100, 0xFA, 0xFF]) + noise + item(3, blocks[1]) + item(0, b"\xfe") +
             item(0, b"\xf9") + item(0, blocks[0]))
    write("decode_block", "edges", bytes([1, RATE_BYTE[4], EIGHT_BIT, 0x3C]) + edges)
    write("header_query", "short", bytes([1, 18]) + streams[0][2])
    write("header_query", "rate-swapped", bytes([0, 0, 0xF8, 0x40, 0x1F, 0, 1]) + bytes(14))


if __name__ == "__main__":
    main()
