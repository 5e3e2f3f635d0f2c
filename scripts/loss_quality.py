#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Quality under block loss: segmental SNR and log-spectral distance of every
clip in CLIP_DIR, coded in each coding mode, with 1, 3, 5 and 10 % of its
blocks lost at random and 5 % in bursts of 3, concealed against played as
silence. Figures are means over the clips and over SEEDS loss patterns each
(ruv compare --loss --json does every measurement).

  scripts/loss_quality.py CLIP_DIR [--ruv build/tools/ruv] [--seeds 20] [--update docs/quality.md]

Prints the markdown table; --update replaces the table between the markers
<!-- loss-table --> and <!-- /loss-table --> in the given file."""
import argparse
import concurrent.futures
import json
import pathlib
import subprocess
import sys
import tempfile

CONDITIONS = [("1", "1 % random"), ("3", "3 % random"), ("5", "5 % random"), ("10", "10 % random"),
              ("5,3", "5 % in bursts of 3")]
MODES = [0, 1, 2]


def encode(ruv, clip, mode, out):
    subprocess.run([ruv, "encode", str(clip), "--mode", str(mode), "-o", str(out), "-f", "-q"], check=True,
                   stdout=subprocess.DEVNULL)


def measure(ruv, clip, stream, loss, seed):
    result = subprocess.run([ruv, "compare", str(clip), str(stream), "--loss", loss, "--loss-seed", str(seed),
                             "--json"], check=True, capture_output=True, text=True)
    return json.loads(result.stdout)


START, END = "<!-- loss-table -->", "<!-- /loss-table -->"


def at_least_one(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"needs 1 or more, not {value}")
    return value


def read_update_target(path):
    """The text of the file whose table --update replaces, checked before the
    run so that a wrong file fails at once, not after every measurement."""
    try:
        text = path.read_text()
    except OSError as e:
        sys.exit(f"loss_quality: cannot read {path} ({e.strerror})")
    if START not in text or END not in text:
        sys.exit(f"loss_quality: {path} has no {START} ... {END} markers")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("clips", type=pathlib.Path)
    parser.add_argument("--ruv", default="build/tools/ruv")
    parser.add_argument("--seeds", type=at_least_one, default=20)
    parser.add_argument("--update", type=pathlib.Path)
    args = parser.parse_args()
    text = read_update_target(args.update) if args.update else None
    clips = sorted(args.clips.glob("*.wav"))
    if not clips:
        sys.exit(f"loss_quality: no .wav clips in {args.clips}")

    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(8) as pool:
        streams = {}
        for mode in MODES:
            for clip in clips:
                streams[(mode, clip)] = pathlib.Path(work) / f"{clip.stem}.m{mode}.ruv"
        list(pool.map(lambda k: encode(args.ruv, k[1], k[0], streams[k]), streams))
        jobs = {}
        for (mode, clip), stream in streams.items():
            for loss, _ in CONDITIONS:
                for seed in range(1, args.seeds + 1):
                    jobs[(mode, clip, loss, seed)] = pool.submit(measure, args.ruv, clip, stream, loss, seed)
        results = {key: job.result() for key, job in jobs.items()}

    lines = ["| coding mode | loss | lost blocks | segSNR concealed | segSNR silence | LSD concealed | LSD silence |",
             "|---|---|---|---|---|---|---|"]
    for mode in MODES:
        for loss, label in CONDITIONS:
            rows = [r for (m, _, l, _), r in results.items() if m == mode and l == loss]
            mean = lambda f: sum(f(r) for r in rows) / len(rows)
            lost = sum(r["lost_blocks"] for r in rows) / max(1, sum(r["blocks"] for r in rows)) * 100
            lines.append(f"| {mode} | {label} | {lost:.1f} % "
                         f"| {mean(lambda r: r['concealed']['segmental_snr_db']):.2f} dB "
                         f"| {mean(lambda r: r['silence']['segmental_snr_db']):.2f} dB "
                         f"| {mean(lambda r: r['concealed']['log_spectral_distance_db']):.2f} dB "
                         f"| {mean(lambda r: r['silence']['log_spectral_distance_db']):.2f} dB |")
    table = "\n".join(lines)
    print(table)
    if args.update:
        head, rest = text.split(START, 1)
        _, tail = rest.split(END, 1)
        args.update.write_text(f"{head}{START}\n{table}\n{END}{tail}")


if __name__ == "__main__":
    main()
