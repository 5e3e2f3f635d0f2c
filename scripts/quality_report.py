#!/usr/bin/env python3
"""Encoder quality and speed report: segmental SNR per clip and coding mode.

For every clip of the speech set (made by make_speech_clips.sh: the 8 kHz
WAVs and a LIST file) and every coding mode, codes the clip with
`ruv encode`, decodes it with `ruv decode` and measures it against the
original with `ruv compare`. Then times `ruv encode` on speed60.wav in each
mode (one process, one core; best of three). Prints a Markdown report.

    scripts/quality_report.py --ruv build/tools/ruv --clips speech-clips > report.md
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

MODES = (0, 1, 2)
# The FS-1016 reference coder (the parameter tables of coding mode 1), its own
# encoder and its decoder without postfilter, measured with the same method.
FS1016_SEGSNR = {"lv0870": 0.90, "lv0890": 0.77, "lv0920": 1.12, "goforward": 1.73,
                 "numbers": 1.85, "something": 1.74, "cards005": 1.96, "alsa3": 4.05}


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def wav_seconds(path):
    # 44-byte canonical header as sox writes it; the data size sits at offset 40.
    with open(path, "rb") as f:
        header = f.read(44)
    return int.from_bytes(header[40:44], "little") / 16000.0


def measure(ruv, clip, mode, quality, work):
    stream = os.path.join(work, f"{os.path.basename(clip)}.m{mode}.ruv")
    decoded = stream + ".raw"
    cmd = [ruv, "encode", "--mode", str(mode), "--force", "--quiet", clip, "-o", stream]
    if mode == 2:
        cmd[2:2] = ["--quality", str(quality)]
    run(cmd)
    run([ruv, "decode", "--raw", "--force", "--quiet", stream, "-o", decoded])
    figures = json.loads(run([ruv, "compare", "--json", clip, decoded]))
    frames = (os.path.getsize(decoded) // 2) // 240
    figures["bit_rate"] = os.path.getsize(stream) * 8 / (frames * 0.03)
    return figures


def speed(ruv, clip, mode, quality, work):
    out = os.path.join(work, "speed.ruv")
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        run([ruv, "encode", "--mode", str(mode), "--quality", str(quality), "--force", "--quiet", clip, "-o", out])
        best = min(best, time.perf_counter() - start)
    return wav_seconds(clip) / best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ruv", default="build/tools/ruv", help="the ruv command")
    parser.add_argument("--clips", required=True, help="folder made by make_speech_clips.sh")
    parser.add_argument("--quality", type=int, default=5, help="quality of coding mode 2")
    args = parser.parse_args()

    with open(os.path.join(args.clips, "LIST")) as f:
        names = f.read().split()
    results = {}
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            clip = os.path.join(args.clips, name + ".wav")
            results[name] = {m: measure(args.ruv, clip, m, args.quality, work) for m in MODES}
        speed60 = os.path.join(args.clips, "speed60.wav")
        speeds = {m: speed(args.ruv, speed60, m, args.quality, work) for m in MODES} if os.path.exists(speed60) else {}

    out = sys.stdout
    out.write("| clip | FS-1016 | mode 1 | mode 2 | mode 0 | mode 2 bit/s | LSD m1 / m2 / m0 (dB) |\n")
    out.write("|---|---:|---:|---:|---:|---:|---:|\n")
    for name in names:
        r = results[name]
        out.write(f"| {name} | {FS1016_SEGSNR.get(name, float('nan')):.2f} | {r[1]['segmental_snr_db']:.2f} | "
                  f"{r[2]['segmental_snr_db']:.2f} | {r[0]['segmental_snr_db']:.2f} | {r[2]['bit_rate']:.0f} | "
                  f"{r[1]['log_spectral_distance_db']:.2f} / {r[2]['log_spectral_distance_db']:.2f} / "
                  f"{r[0]['log_spectral_distance_db']:.2f} |\n")

    def mean(mode, key):
        return sum(results[n][mode][key] for n in names) / len(names)

    fs_mean = sum(FS1016_SEGSNR.get(n, 0.0) for n in names) / len(names)
    out.write(f"| **mean** | {fs_mean:.2f} | {mean(1, 'segmental_snr_db'):.2f} | {mean(2, 'segmental_snr_db'):.2f} | "
              f"{mean(0, 'segmental_snr_db'):.2f} | {mean(2, 'bit_rate'):.0f} | "
              f"{mean(1, 'log_spectral_distance_db'):.2f} / {mean(2, 'log_spectral_distance_db'):.2f} / "
              f"{mean(0, 'log_spectral_distance_db'):.2f} |\n\n")
    out.write("| coding mode | stream bit/s (mean) | segSNR (mean, dB) | overall SNR (mean, dB) | encoding speed |\n")
    out.write("|---|---:|---:|---:|---:|\n")
    for m in (1, 2, 0):
        pace = f"{speeds[m]:.0f}x real time" if m in speeds else "-"
        out.write(f"| {m} | {mean(m, 'bit_rate'):.0f} | {mean(m, 'segmental_snr_db'):.2f} | {mean(m, 'snr_db'):.2f} | {pace} |\n")
    below = [n for n in names if results[n][1]["segmental_snr_db"] < FS1016_SEGSNR.get(n, -99)]
    out.write("\nMode 1 at or above FS-1016 on every clip: " + ("yes" if not below else "no: " + ", ".join(below)) + "\n")


if __name__ == "__main__":
    main()
