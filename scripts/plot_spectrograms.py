#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Spectrograms of one clip: the original and its decodings.

Codes the clip with `ruv encode` in each setting asked for (default: coding
modes 0, 1 and 2), decodes each with `ruv decode`, and draws the spectrograms
one above the other, each titled with its bit rate and segmental SNR (from
`ruv compare`) and, with --pesq, its PESQ score. A setting is a coding mode,
optionally with a mode-2 bit rate and the listener's postfilter: "1",
"2@3500", "1+enhance", "2@3000+enhance". Needs numpy and matplotlib (Debian's
python3-numpy, python3-matplotlib).

    scripts/plot_spectrograms.py --ruv build/tools/ruv speech-clips/lv0870.wav -o docs/spectrogram.png
    scripts/plot_spectrograms.py speech-clips/goforward.wav -o docs/postfilter_spectrogram.png \\
        --pesq ../shared/tools/pesq/pesq.sh 1 1+enhance 2@3500 2@3500+enhance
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
    parser.add_argument("--pesq", help="the PESQ scoring command (PESQ ORIGINAL DECODED), for the titles")
    parser.add_argument("settings", nargs="*", default=["0", "1", "2"], help='e.g. 1, 2@3500, 1+enhance')
    args = parser.parse_intermixed_args()

    original = read_wav(args.clip)
    panels = [("original", original)]
    with tempfile.TemporaryDirectory() as work:
        for i, setting in enumerate(args.settings):
            enhance = setting.endswith("+enhance")
            mode, _, bitrate = setting.removesuffix("+enhance").partition("@")
            stream = os.path.join(work, f"{i}.ruv")
            decoded = os.path.join(work, f"{i}.raw")
            rate_args = ["--bitrate", bitrate] if bitrate else ["--quality", str(args.quality)] if mode == "2" else []
            run([args.ruv, "encode", "--mode", mode, *rate_args, "--quiet", args.clip, "-o", stream])
            run([args.ruv, "decode", "--raw", "--quiet", *(["--enhance"] if enhance else []), stream, "-o", decoded])
            figures = json.loads(run([args.ruv, "compare", "--json", args.clip, decoded]))
            pcm = np.fromfile(decoded, dtype="<i2").astype(np.float64)[: len(original)]
            rate = os.path.getsize(stream) * 8 / (len(np.fromfile(decoded, dtype="<i2")) / 8000)
            title = f"coding mode {mode}{' + postfilter' if enhance else ''}: {rate:.0f} bit/s, " \
                    f"segmental SNR {figures['segmental_snr_db']:.1f} dB"
            if args.pesq:
                title += f", PESQ {float(run([args.pesq, args.clip, decoded]).split()[1]):.2f}"
            panels.append((title, pcm))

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
