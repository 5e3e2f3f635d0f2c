#!/usr/bin/python3
"""Spectrograms of one clip: the original and its decoding in the three coding modes.

Codes the clip with `ruv encode` in modes 0, 1 and 2, decodes each with
`ruv decode`, and draws the four spectrograms one above the other, each
titled with its bit rate and segmental SNR (from `ruv compare`). Needs numpy
and matplotlib (Debian's python3-numpy, python3-matplotlib).

    scripts/plot_spectrograms.py --ruv build/tools/ruv speech-clips/lv0870.wav -o docs/spectrogram.png
"""
import argparse
import json
import os
import subprocess
import tempfile
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getframerate() != 8000 or w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise SystemExit(f"{path}: needs 8000 Hz 16-bit mono (make it with sox ... rate -v 8000)")
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("clip", help="8000 Hz 16-bit mono WAV")
    parser.add_argument("-o", "--output", default="spectrogram.png")
    parser.add_argument("--ruv", default="build/tools/ruv", help="the ruv command")
    parser.add_argument("--quality", type=int, default=5, help="quality of coding mode 2")
    args = parser.parse_args()

    original = read_wav(args.clip)
    panels = [("original", original)]
    with tempfile.TemporaryDirectory() as work:
        for mode in (0, 1, 2):
            stream = os.path.join(work, f"m{mode}.ruv")
            decoded = os.path.join(work, f"m{mode}.raw")
            run([args.ruv, "encode", "--mode", str(mode), "--quality", str(args.quality), "--quiet", args.clip,
                 "-o", stream])
            run([args.ruv, "decode", "--raw", "--quiet", stream, "-o", decoded])
            figures = json.loads(run([args.ruv, "compare", "--json", args.clip, decoded]))
            pcm = np.fromfile(decoded, dtype="<i2").astype(np.float64)[: len(original)]
            rate = os.path.getsize(stream) * 8 / (len(np.fromfile(decoded, dtype="<i2")) / 8000)
            panels.append((f"coding mode {mode}: {rate:.0f} bit/s, segmental SNR {figures['segmental_snr_db']:.1f} dB",
                           pcm))

    fig, axes = plt.subplots(len(panels), 1, figsize=(9, 2.0 * len(panels)), sharex=True, constrained_layout=True)
    for ax, (title, x) in zip(axes, panels):
        ax.specgram(x, NFFT=256, Fs=8000, noverlap=192, window=np.hanning(256), cmap="magma",
                    vmin=-20, vmax=70, scale="dB")
        ax.set_title(title, fontsize=10, loc="left")
        ax.set_ylabel("Hz")
    axes[-1].set_xlabel("seconds")
    fig.suptitle(os.path.basename(args.clip), fontsize=11)
    fig.savefig(args.output, dpi=64)
    # A 64-colour palette keeps the figure small enough to live in the repository.
    from PIL import Image  # python3-pil, which matplotlib depends on
    Image.open(args.output).convert("RGB").quantize(colors=64).save(args.output, optimize=True)


if __name__ == "__main__":
    main()
