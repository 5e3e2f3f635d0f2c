#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Makes a speech corpus for ruv.batch with espeak-ng: sentences in several
voices and speeds, some with background noise or a tone mixed in, at 16 kHz,
and a JSON-lines manifest.

    examples/scale/make_corpus.py OUT [--clips N] [--corrupt K] [--seed S]

--corrupt adds K files that are not audio, so that a run shows its error rows.
Deterministic for a given seed (espeak-ng's output is).
"""

import argparse
import json
import pathlib
import subprocess
import sys
import wave

import numpy

SENTENCES = [
    "The quick brown fox jumps over the lazy dog.",
    "Low bit rate speech coding keeps the voice and drops the rest.",
    "Please call Stella and ask her to bring these things with her from the store.",
    "A corpus of a thousand hours is ten core hours per pass.",
    "Seven slender swans swam silently southward in the morning sun.",
    "Every frame is thirty milliseconds of speech at eight thousand samples a second.",
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "Numbers like four, nine, fifteen and sixty two are hard to hear in noise.",
]
VOICES = ["en", "en-us", "en-gb-scotland", "en+f3", "en-us+m3", "en+f4"]
RATE = 16000


def speak(text, voice, speed):
    """espeak-ng's WAV for `text` as float samples at its own rate."""
    done = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "--stdout", text],
                          capture_output=True, check=True)
    import io
    with wave.open(io.BytesIO(done.stdout)) as w:
        rate = w.getframerate()
        samples = numpy.frombuffer(w.readframes(w.getnframes()), "<i2").astype(numpy.float64) / 32768
    return samples, rate


def to_rate(samples, rate, target):
    t = numpy.arange(int(len(samples) * target / rate)) * rate / target
    return numpy.interp(t, numpy.arange(len(samples)), samples)


def clip(index, rng):
    text = " ".join(SENTENCES[(index + k) % len(SENTENCES)] for k in range(1 + index % 3))
    samples, rate = speak(text, VOICES[index % len(VOICES)], 140 + 20 * (index % 4))
    x = to_rate(samples, rate, RATE)
    kind = index % 4
    if kind == 1:  # background noise at about 20 dB below the speech
        x = x + rng.normal(0, 0.1 * numpy.sqrt(numpy.mean(x ** 2)), len(x))
    elif kind == 2:  # a steady tone underneath
        x = x + 0.05 * numpy.sin(2 * numpy.pi * (200 + 50 * (index % 7)) * numpy.arange(len(x)) / RATE)
    elif kind == 3:  # quiet lead-in and tail
        pad = numpy.zeros(RATE // 2)
        x = numpy.concatenate([pad, x, pad])
    return numpy.clip(x, -1, 1)


def write_wav(path, samples):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(numpy.round(samples * 32767).astype("<i2").tobytes())


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--clips", type=int, default=40)
    parser.add_argument("--corrupt", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    out = pathlib.Path(args.out)
    (out / "audio").mkdir(parents=True, exist_ok=True)
    rng = numpy.random.default_rng(args.seed)
    lines = []
    for i in range(args.clips):
        name = f"audio/clip{i:04d}.wav"
        write_wav(out / name, clip(i, rng))
        lines.append({"id": f"clip{i:04d}", "path": name})
    for i in range(args.corrupt):
        name = f"audio/corrupt{i:02d}.wav"
        (out / name).write_bytes(b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(rng.integers(0, 256, 64, numpy.uint8)))
        lines.append({"id": f"corrupt{i:02d}", "path": name})
    (out / "manifest.jsonl").write_text("".join(json.dumps(line) + "\n" for line in lines))
    print(f"{out / 'manifest.jsonl'}: {args.clips} clips, {args.corrupt} corrupt", file=sys.stderr)


if __name__ == "__main__":
    main()
