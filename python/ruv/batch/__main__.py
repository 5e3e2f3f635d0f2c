# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""python3 -m ruv.batch MANIFEST OUT --scheduler serial | local:N | tcp://HOST:PORT"""

import argparse
import json
import sys

from .manifest import ManifestError, read_manifest
from .report import Settings
from .runner import SchedulerError, run_batch

EXIT_OK, EXIT_FAILURES, EXIT_USAGE = 0, 1, 2


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m ruv.batch",
        description="Encode, decode and score a corpus: one report row per item, resumable.",
        epilog="Exit codes: 0 every item coded, 1 some items failed (see their rows), 2 usage.")
    parser.add_argument("manifest", help="a JSON-lines manifest ({\"path\": ...} per line) or a folder of audio")
    parser.add_argument("out", help="the output folder (streams, PCM, rows, report.jsonl, summary.json)")
    parser.add_argument("--scheduler", default="serial",
                        help="serial (this process), local:N (N worker processes) or tcp://HOST:PORT")
    parser.add_argument("--mode", type=int, default=1, choices=(0, 1, 2), help="coding mode (default 1)")
    parser.add_argument("--bitrate", type=float, help="coding mode 2: the frames' average bit rate to aim at")
    parser.add_argument("--quality", type=int, default=5, help="coding mode 2: 0 to 10 (default 5)")
    parser.add_argument("--vad", action="store_true", help="write quiet stretches as silent blocks")
    parser.add_argument("--complexity", type=int, default=10,
                        help="how widely the encoder searches: 0 (fastest) to 10 (default, best quality)")
    parser.add_argument("--shards", type=int, default=16, help="output folders to spread the files over")
    parser.add_argument("--no-pcm", action="store_true", help="do not keep the decoded PCM")
    parser.add_argument("--no-progress", action="store_true", help="no progress bar")
    return parser.parse_args(argv)


def main(argv=None) -> int:
    args = parse_arguments(argv)
    try:
        items = read_manifest(args.manifest, exclude=args.out)
        if args.shards < 1:
            raise SchedulerError("--shards must be at least 1")
        settings = Settings(mode=args.mode, bitrate=args.bitrate, quality=args.quality, vad=args.vad,
                            shards=args.shards, write_pcm=not args.no_pcm, complexity=args.complexity)
        import ruv.augment  # the settings must be ones the encoder takes, before any work starts
        ruv.augment.Codec(mode=settings.mode, bitrate=settings.bitrate, quality=settings.quality,
                          complexity=settings.complexity)
    except (ManifestError, SchedulerError, ValueError, OSError) as e:
        print(f"ruv.batch: {e}", file=sys.stderr)
        return EXIT_USAGE
    bar = None
    if not args.no_progress:
        from tqdm import tqdm
        bar = tqdm(total=len(items), unit="item", file=sys.stderr, dynamic_ncols=True)

    reported = set()

    def on_row(row):
        bar.update(1)
        if row["status"] != "ok" and row["id"] not in reported:
            reported.add(row["id"])
            bar.write(f"ruv.batch: {row['id']}: {row['error']}: {row['message']}", file=sys.stderr)
    try:
        result = run_batch(items, args.out, args.scheduler, settings, on_row if bar else None)
    except (SchedulerError, OSError) as e:
        print(f"ruv.batch: {e}", file=sys.stderr)
        return EXIT_USAGE
    finally:
        if bar is not None:
            bar.close()
    print(json.dumps(result.summary, sort_keys=True))
    return EXIT_FAILURES if result.summary["failed"] else EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
