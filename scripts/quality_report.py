#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Listening-quality, fidelity and speed report of ruv and its peers, in one run.

For every clip of the speech set (made by make_speech_clips.sh: 8 kHz WAVs and
headerless .raw twins, a LIST file and speed60.wav) and every setting (ruv's
coding modes and mode-2 bit rates, with and without the decoder-side
postfilter, and the peer codecs that Debian ships), codes and decodes the clip
and measures the decoding against the original:

- PESQ MOS-LQO (narrow-band P.862 with the P.862.1 mapping) through the scoring
  tool given with --pesq (a measuring tool kept beside the product, called as
  `PESQ ORIGINAL DECODED`, printing "<raw MOS> <MOS-LQO>");
- segmental SNR and log-spectral distance through `ruv compare`;
- the bit rate of the whole coded file over the clip's duration.

Then times each encoder as a whole process on speed60.wav (60 s), the settings
interleaved round after round, best round kept. Prints a Markdown report;
--json keeps every figure, --plot draws PESQ against bit rate.

    scripts/quality_report.py --pesq ../shared/tools/pesq/pesq.sh --ruv build/tools/ruv \\
        --clips speech-clips --json quality.json --plot docs/quality.png > report.md

Peers (Debian packages speex, opus-tools, codec2, libgsm-tools) that are not
installed are left out with a note.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave


class Setting:
    """One way of coding a clip: how to encode it, how to decode it."""

    def __init__(self, name, family, encode, decode, ext=".raw", coded_ext=".coded", needs=(), speed=False,
                 enhanced=False, target=None):
        self.name = name
        self.family = family      # the curve it belongs to in the picture
        self.encode = encode      # (wav, raw, coded) -> argv, or (argv, stdout file name)
        self.decode = decode      # (coded, decoded) -> argv, or (argv, stdout file name)
        self.ext = ext            # what the decoder writes: .raw (8 kHz s16le) or .wav
        self.coded_ext = coded_ext  # toast decodes only files named .gsm
        self.needs = needs        # commands that must be on PATH
        self.speed = speed        # timed on speed60
        self.enhanced = enhanced
        self.target = target      # mode-2 target bit rate, if any


def ruv_settings(ruv, enhance):
    def encoder(args):
        return lambda wav, raw, coded: [ruv, "encode", *args, "--force", "--quiet", wav, "-o", coded]

    def decoder(extra):
        return lambda coded, decoded: [ruv, "decode", *extra, "--raw", "--force", "--quiet", coded, "-o", decoded]

    plain = decoder([])
    post = decoder(["--enhance"])
    out = []
    for mode in (0, 1):
        out.append(Setting(f"ruv mode {mode}", f"ruv mode {mode}", encoder(["--mode", str(mode)]), plain, speed=True))
        if enhance:
            out.append(Setting(f"ruv mode {mode} + postfilter", f"ruv mode {mode} + postfilter",
                               encoder(["--mode", str(mode)]), post, enhanced=True))
    out.append(Setting("ruv mode 2, default", "ruv mode 2 default", encoder(["--mode", "2"]), plain, speed=True))
    # The fastest search, for the speed it buys and the quality it costs.
    for mode, label in ((0, "ruv mode 0"), (1, "ruv mode 1"), (2, "ruv mode 2, default")):
        out.append(Setting(f"{label} --complexity 0", "ruv complexity 0",
                           encoder(["--mode", str(mode), "--complexity", "0"]), plain, speed=True))
    for rate in (3000, 3500, 4000, 4600, 5000, 5500, 6000, 6300):
        args = ["--mode", "2", "--bitrate", str(rate)]
        out.append(Setting(f"ruv mode 2 --bitrate {rate}", "ruv mode 2", encoder(args), plain,
                           speed=rate == 3500, target=rate))
        if enhance:
            out.append(Setting(f"ruv mode 2 --bitrate {rate} + postfilter", "ruv mode 2 + postfilter",
                               encoder(args), post, enhanced=True, target=rate))
    return out


def peer_settings():
    out = []
    for q in (1, 2, 4):
        out.append(Setting(f"speex nb q{q}", "speex narrowband",
                           lambda wav, raw, coded, q=q: ["speexenc", "-n", "--quality", str(q), wav, coded],
                           lambda coded, decoded: ["speexdec", "--no-enh", coded, decoded], ext=".wav",
                           needs=("speexenc", "speexdec"), speed=q == 2))
    for kbit in (6, 8):
        out.append(Setting(f"opus nb {kbit} kbit/s", "opus",
                           lambda wav, raw, coded, k=kbit: ["opusenc", "--quiet", "--bitrate", str(k), wav, coded],
                           lambda coded, decoded: ["opusdec", "--quiet", "--rate", "8000", coded, decoded],
                           ext=".wav", needs=("opusenc", "opusdec"), speed=kbit == 6))
    for mode in ("3200", "2400", "1300"):
        out.append(Setting(f"codec2 {mode}", "codec2",
                           lambda wav, raw, coded, m=mode: ["c2enc", m, raw, coded],
                           lambda coded, decoded, m=mode: ["c2dec", m, coded, decoded],
                           needs=("c2enc", "c2dec"), speed=mode == "3200"))
    out.append(Setting("GSM 06.10", "GSM 06.10",
                       lambda wav, raw, coded: (["toast", "-l", "-c", raw], coded),
                       lambda coded, decoded: (["toast", "-d", "-l", "-c", coded], decoded),
                       coded_ext=".gsm", needs=("toast",), speed=True))
    return out


def run(argv, stdout_path=None):
    try:
        if stdout_path is None:
            return subprocess.run(argv, check=True, capture_output=True, text=True).stdout
        with open(stdout_path, "wb") as f:
            subprocess.run(argv, check=True, stdout=f, stderr=subprocess.PIPE)
        return ""
    except subprocess.CalledProcessError as e:
        detail = e.stderr if isinstance(e.stderr, str) else (e.stderr or b"").decode(errors="replace")
        sys.exit(f"quality_report: {' '.join(argv)} failed (exit {e.returncode}): {detail.strip()}")
    except OSError as e:
        sys.exit(f"quality_report: cannot run {argv[0]}: {e.strerror}")


def run_step(step):
    if isinstance(step, tuple):
        run(step[0], step[1])
    else:
        run(step)


def clip_seconds(wav_path):
    with wave.open(wav_path) as w:
        return w.getnframes() / w.getframerate()


def measure(args, setting, clip, work):
    wav = os.path.join(args.clips, clip + ".wav")
    raw = os.path.join(args.clips, clip + ".raw")
    base = os.path.join(work, f"{clip}.{setting.name.replace(' ', '_').replace('/', '')}")
    coded = base + setting.coded_ext
    out = base + ".decoded" + setting.ext
    run_step(setting.encode(wav, raw, coded))
    run_step(setting.decode(coded, out))
    pesq = run([args.pesq, wav, out]).split()
    figures = json.loads(run([args.ruv, "compare", "--json", wav, out]))
    return {
        "pesq": float(pesq[1]),
        "pesq_raw": float(pesq[0]),
        "segsnr": figures["segmental_snr_db"],
        "lsd": figures["log_spectral_distance_db"],
        "bit_rate": os.path.getsize(coded) * 8 / clip_seconds(wav),
    }


def time_encoders(args, settings, work):
    speed_wav = os.path.join(args.clips, "speed60.wav")
    speed_raw = os.path.join(args.clips, "speed60.raw")
    if not os.path.exists(speed_wav):
        return {}
    seconds = clip_seconds(speed_wav)
    timed = [s for s in settings if s.speed]
    best = {s.name: float("inf") for s in timed}
    for _ in range(args.rounds):
        for s in timed:
            step = s.encode(speed_wav, speed_raw, os.path.join(work, "speed" + s.coded_ext))
            start = time.perf_counter()
            run_step(step)
            best[s.name] = min(best[s.name], time.perf_counter() - start)
    return {name: seconds / t for name, t in best.items()}


def plot(path, settings, means):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 5.2))
    families = []
    for s in settings:
        if s.family not in families:
            families.append(s.family)
    for family in families:
        points = sorted((means[s.name]["bit_rate"], means[s.name]["pesq"]) for s in settings if s.family == family)
        xs, ys = zip(*points)
        ruv = family.startswith("ruv")
        style = dict(marker="o" if ruv else "s", linewidth=2.2 if ruv else 1.2, markersize=6 if ruv else 5)
        if "postfilter" in family:
            style["linestyle"] = "--"
        ax.plot(xs, ys, label=family, **style)
    ax.set_xlabel("bit rate of the coded file (bit/s)")
    ax.set_ylabel("PESQ MOS-LQO (mean of the eight clips)")
    ax.set_title("Rate and listening quality, ruv and its peers (one run)")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8, loc="lower right")
    fig.tight_layout()
    fig.savefig(path, dpi=110)


TARGETS = [
    ("ruv mode 1", 3.15), ("ruv mode 1 + postfilter", 3.30),
    ("ruv mode 0", 3.42), ("ruv mode 0 + postfilter", 3.55),
    ("ruv mode 2 --bitrate 4600", 3.05), ("ruv mode 2 --bitrate 3500", 2.70), ("ruv mode 2 --bitrate 3000", 2.30),
]


def report(out, settings, names, results, speeds):
    means = {s.name: {k: statistics.mean(results[s.name][c][k] for c in names) for k in results[s.name][names[0]]}
             for s in settings}
    out.write("## Mean over the clips\n\n")
    out.write("| setting | bit/s | PESQ | segSNR (dB) | LSD (dB) | encoding speed |\n|---|---:|---:|---:|---:|---:|\n")
    for s in settings:
        m = means[s.name]
        pace = f"{speeds[s.name]:.0f}x real time" if s.name in speeds else ""
        out.write(f"| {s.name} | {m['bit_rate']:,.0f} | {m['pesq']:.2f} | {m['segsnr']:.2f} | {m['lsd']:.2f} | {pace} |\n")
    out.write("\n## PESQ MOS-LQO per clip\n\n")
    out.write("| setting | " + " | ".join(names) + " | mean |\n|---|" + "---:|" * (len(names) + 1) + "\n")
    for s in settings:
        row = " | ".join(f"{results[s.name][c]['pesq']:.2f}" for c in names)
        out.write(f"| {s.name} | {row} | {means[s.name]['pesq']:.2f} |\n")
    out.write("\n## Segmental SNR per clip (dB)\n\n")
    out.write("| setting | " + " | ".join(names) + " | mean |\n|---|" + "---:|" * (len(names) + 1) + "\n")
    for s in settings:
        if not s.name.startswith("ruv"):
            continue
        row = " | ".join(f"{results[s.name][c]['segsnr']:.2f}" for c in names)
        out.write(f"| {s.name} | {row} | {means[s.name]['segsnr']:.2f} |\n")
    out.write("\n## Targets\n\n")
    for name, floor in TARGETS:
        if name in means:
            got = means[name]["pesq"]
            out.write(f"- {name}: PESQ {got:.2f} against {floor:.2f}: {'met' if got >= floor else 'not met'}\n")
    ladder = sorted((s.target, means[s.name]["pesq"]) for s in settings if s.target and not s.enhanced)
    if len(ladder) > 1:
        rising = all(b[1] > a[1] for a, b in zip(ladder, ladder[1:]))
        out.write(f"- mode 2 PESQ rising with every --bitrate step: {'yes' if rising else 'no'}\n")
    if "ruv mode 1" in means:
        out.write(f"- mode 1 segSNR {means['ruv mode 1']['segsnr']:.2f} dB against the 9 dB floor: "
                  f"{'met' if means['ruv mode 1']['segsnr'] >= 9.0 else 'not met'}\n")
    reference = speeds.get("speex nb q2")
    if reference:
        for mode, share in ((1, 1.0), (0, 0.7), (2, 0.7)):
            base = f"ruv mode {mode}" if mode != 2 else "ruv mode 2, default"
            for name in (base, base + " --complexity 0"):
                if name in speeds:
                    ratio = speeds[name] / reference
                    out.write(f"- {name} encodes at {ratio:.2f} of speexenc q2's speed (target {share:.1f}): "
                              f"{'met' if ratio >= share else 'not met'}\n")
    return means


def at_least_one(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"needs 1 or more, not {value}")
    return value


def require_program(path, option):
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit(f"quality_report: {path} is not a program that can run ({option})")


def read_clip_names(clips):
    """The clip names in the set's LIST file."""
    path = os.path.join(clips, "LIST")
    try:
        with open(path) as f:
            names = f.read().split()
    except OSError as e:
        sys.exit(f"quality_report: cannot read {path} ({e.strerror}); "
                 "--clips takes the folder that make_speech_clips.sh makes")
    if not names:
        sys.exit(f"quality_report: {path} names no clips")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pesq", required=True, help="the PESQ scoring command: PESQ ORIGINAL DECODED")
    parser.add_argument("--ruv", default="build/tools/ruv", help="the ruv command")
    parser.add_argument("--clips", required=True, help="folder made by make_speech_clips.sh")
    parser.add_argument("--jobs", type=at_least_one, default=min(8, os.cpu_count() or 1), help="clips coded at once")
    parser.add_argument("--rounds", type=at_least_one, default=7, help="timing rounds on speed60 (best kept)")
    parser.add_argument("--only", default="", help="run only settings whose name contains this text")
    parser.add_argument("--no-speed", action="store_true", help="skip the encoder timing")
    parser.add_argument("--json", help="write every figure to this file")
    parser.add_argument("--plot", help="draw PESQ against bit rate into this PNG")
    args = parser.parse_args()
    args.pesq = os.path.abspath(args.pesq)
    args.ruv = os.path.abspath(args.ruv)
    # Checked before any coding starts, so that a wrong path fails at once
    # and clearly rather than in a traceback from the first worker.
    require_program(args.pesq, "--pesq")
    require_program(args.ruv, "--ruv")
    names = read_clip_names(args.clips)
    enhance = "--enhance" in run([args.ruv, "decode", "--help"])
    settings = ruv_settings(args.ruv, enhance) + peer_settings()
    missing = sorted({n for s in settings for n in s.needs if shutil.which(n) is None})
    settings = [s for s in settings if all(shutil.which(n) for n in s.needs) and args.only in s.name]
    results = {s.name: {} for s in settings}
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(measure, args, s, c, work): (s.name, c) for s in settings for c in names}
            for future in concurrent.futures.as_completed(futures):
                name, clip = futures[future]
                results[name][clip] = future.result()
        speeds = {} if args.no_speed else time_encoders(args, settings, work)

    out = sys.stdout
    if missing:
        out.write(f"Not installed, left out: {', '.join(missing)}\n\n")
    means = report(out, settings, names, results, speeds)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"clips": names, "results": results, "means": means, "speeds": speeds}, f, indent=1)
    if args.plot:
        plot(args.plot, settings, means)


if __name__ == "__main__":
    main()
