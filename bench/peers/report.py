#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Measures ruv against its peer codecs and writes docs/performance.md and
docs/performance.png.

One run of ruv_peers times every decoder side by side (round-robin passes over
the 60 s speed60 clip); callgrind then counts the instructions of one decode
pass per decoder; the Google Benchmark suites add decoder creation, the
stages and the scaling over threads.

usage: /usr/bin/python3 bench/peers/report.py --build BUILD [--clips DIR]
           [--passes N] [--jobs N] [--out DIR] [--no-callgrind] [--no-gbench]
           [--ruv-stream [M=]FILE ...]

BUILD is a CMake build of the project (ruv_peers and the suites built).
DIR holds speed60.wav from the speech clip script (or set RUV_SPEECH_CLIPS):
    OUT=speech-clips sh $SHARED/tools/make_speech_clips.sh
Needs matplotlib and numpy (Debian python3-matplotlib), valgrind for the
instruction counts.
"""

import argparse
import concurrent.futures
import datetime
import glob
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIP_SCRIPT = "$SHARED/tools/make_speech_clips.sh"
# The decoder the headline is about: coding mode 1 at each output rate.
HEADLINE_8000 = "ruv-m1-8k"
HEADLINE_22050 = "ruv-m1-22k"
# The peer the targets are set against, measured in the same run.
TARGET_PEER = "speex-q2"
# (decoder, setting, time ratio target, instruction ratio target); None: no target.
RATIO_TARGETS = [
    ("ruv-m1-8k", "8000 Hz, 16-bit", 0.45, 0.45),
    ("ruv-m1-11k", "11025 Hz, 16-bit", 0.55, None),
    ("ruv-m1-22k", "22050 Hz, 16-bit", 0.6, 0.6),
    ("ruv-m1-22k-8bit", "22050 Hz, 8-bit", 0.8, None),
]
CREATE_TARGET = 0.05      # RuvDecodeCreate at 22050 Hz against decoding one second there
THREAD_TARGET = 0.90      # efficiency of N decoders on N threads, up to the core count
PEER_PACKAGES = ["libgsm1", "libcodec2-1.0", "libspeex1", "libopus0", "valgrind", "libbenchmark1debian"]


def fail(message, code=2):
    print("report.py: " + message, file=sys.stderr)
    sys.exit(code)


def parse_args():
    p = argparse.ArgumentParser(description="Measure ruv against its peers and write docs/performance.md.")
    p.add_argument("--build", default=os.environ.get("RUV_BUILD", "build"),
                   help="CMake build directory holding bench/ruv_peers (default: $RUV_BUILD or build)")
    p.add_argument("--clips", default=os.environ.get("RUV_SPEECH_CLIPS"),
                   help="directory with speed60.wav (default: $RUV_SPEECH_CLIPS)")
    p.add_argument("--passes", type=int, default=30, help="round-robin passes per decoder (default 30)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="parallel callgrind runs")
    p.add_argument("--out", default=os.path.join(REPO, "docs"), help="where performance.md/.png go")
    p.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
    p.add_argument("--no-gbench", action="store_true", help="skip the Google Benchmark suites")
    p.add_argument("--gbench-min-time", type=float, default=0.3, help="seconds per Google benchmark")
    p.add_argument("--size-build", action="append", default=[],
                   help="another build of the library whose libruv.so size to list beside BUILD's "
                        "(e.g. one with -DRUV_COMPUTE_TABLES=ON)")
    p.add_argument("--ruv-stream", action="append", default=[],
                   help="a ruv stream of speed60 ([M=]FILE), passed on to ruv_peers")
    p.add_argument("--ruv-random", action="store_true",
                   help="ruv decodes random speech-like frames instead of the encoder's streams")
    return p.parse_args()


def find_clip(args):
    if not args.clips:
        fail("no clip directory: pass --clips DIR or set RUV_SPEECH_CLIPS; build the clips with\n"
             "    OUT=speech-clips sh " + CLIP_SCRIPT + "\n"
             "(needs sox, pocketsphinx-testdata and alsa-utils)")
    clip = os.path.join(args.clips, "speed60.wav")
    if not os.path.isfile(clip):
        fail(clip + " is missing; build the clips with\n    OUT=" + args.clips + " sh " + CLIP_SCRIPT)
    return clip


def binary(args, name):
    path = os.path.join(args.build, "bench", name)
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def stream_args(args):
    out = ["--ruv-random"] if args.ruv_random else []
    for s in args.ruv_stream:
        out += ["--ruv-stream", s]
    return out


def run_peers(args, peers, clip, stream_dir):
    """The timed run. It also saves the ruv streams it decoded into stream_dir,
    so that the callgrind runs decode the same streams without encoding again
    under valgrind."""
    out = os.path.join(stream_dir, "peers.json")
    cmd = ([peers, "--passes", str(args.passes), "--json", out, "--write-ruv-streams", stream_dir] +
           stream_args(args) + [clip])
    print("report.py: " + " ".join(cmd), file=sys.stderr)
    subprocess.run(cmd, check=True, stdout=sys.stderr)
    with open(out) as f:
        return json.load(f)


def saved_stream_args(stream_dir):
    out = []
    for mode in range(3):
        path = os.path.join(stream_dir, "ruv-m%d.ruv" % mode)
        if os.path.isfile(path):
            out += ["--ruv-stream", "%d=%s" % (mode, path)]
    return out


def count_one(peers, name, clip, extra):
    """Instructions of decoder set-up and of one decode pass, from callgrind's dumps."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out,
               peers, "--only", name, "--passes", "1"] + extra + [clip]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = {}
        for path in glob.glob(out + ".*"):
            desc = totals = None
            with open(path, errors="replace") as f:
                for line in f:
                    if line.startswith("desc: Trigger: Client Request: "):
                        desc = line[len("desc: Trigger: Client Request: "):].strip()
                    elif line.startswith("totals:"):
                        totals = int(line.split()[1])
            if desc and totals is not None:
                phase = desc.split()[0]
                counts[phase] = totals
                if phase == "decode" and name.startswith("ruv-") and shutil.which("callgrind_annotate"):
                    counts["profile"] = function_profile(path, totals)
        if "decode" not in counts:
            raise RuntimeError("callgrind gave no decode dump for " + name)
        return name, counts


def function_profile(path, total):
    """Self instructions per function of a callgrind dump, largest first. Code
    inlined from headers is booked to the function it was inlined into."""
    r = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", "--auto=no", path],
                       capture_output=True, text=True)
    by_function = {}
    for line in r.stdout.splitlines():
        m = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+[^:]*:(.*?)(?: \[[^\]]*\])?$", line)
        if not m:
            continue
        value = int(m.group(1).replace(",", ""))
        function = m.group(2)
        # The frames around the collection toggles carry the whole total; they
        # are callers, not work.
        if value >= total or "below main" in function or "libc_start" in function:
            continue
        function = function.replace("(anonymous namespace)::", "")
        function = function.split("(")[0].split()[-1] if "(" in function else function
        by_function[function] = by_function.get(function, 0) + value
    return sorted(by_function.items(), key=lambda kv: -kv[1])


def count_instructions(args, peers, clip, names, stream_dir):
    if not shutil.which("valgrind"):
        print("report.py: valgrind not found; no instruction counts (apt-get install valgrind)", file=sys.stderr)
        return {}
    print("report.py: callgrind, %d decoders, %d at a time" % (len(names), args.jobs), file=sys.stderr)
    extra = saved_stream_args(stream_dir)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = [pool.submit(count_one, peers, n, clip, extra) for n in names]
        return dict(j.result() for j in jobs)


def run_gbench(args, name, extra=()):
    path = binary(args, name)
    if not path:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "gb.json")
        # Three repetitions, reported by their median, so that one disturbed
        # repetition on a shared machine does not make the figure.
        cmd = [path, "--benchmark_min_time=%g" % args.gbench_min_time, "--benchmark_repetitions=3",
               "--benchmark_report_aggregates_only=true", "--benchmark_out=" + out,
               "--benchmark_out_format=json"] + list(extra)
        print("report.py: " + " ".join(cmd), file=sys.stderr)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            return json.load(f)


def started():
    """The load average and the time as the report starts, before its own
    callgrind runs and benchmark suites load the machine."""
    return {
        "load": "%.1f, %.1f, %.1f" % os.getloadavg(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def machine(figures, start):
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    versions = []
    for pkg in PEER_PACKAGES:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True)
        if r.returncode == 0 and r.stdout:
            versions.append("%s %s" % (pkg, r.stdout))
    return {
        "cpu": cpu,
        "cores": os.cpu_count(),
        "os": "%s %s" % (platform.system(), platform.release()),
        "compiler": figures["compiler"],
        "build": figures["build"],
        # The library's own options without the warning flags.
        "library": " ".join(o for o in figures.get("library_options", "").split() if not o.startswith("-W")),
        "packages": ", ".join(versions),
        "load": start["load"],
        "date": start["date"],
    }


def library_size(build):
    """Code and constant bytes of a build's libruv.so, with the options it was built with."""
    lib = os.path.join(build, "src", "libruv.so")
    if not os.path.isfile(lib) or not shutil.which("size"):
        return None
    options = {}
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(r"(RUV_COMPUTE_TABLES|RUV_SIMD|CMAKE_BUILD_TYPE):\w+=(.*)", line.strip())
                if m:
                    options[m.group(1)] = m.group(2)
    except OSError:
        pass
    r = subprocess.run(["size", "-A", lib], capture_output=True, text=True)
    sections = {}
    for line in r.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].startswith(".") and parts[1].isdigit():
            sections[parts[0]] = int(parts[1])
    code = sections.get(".text", 0)
    constants = sections.get(".rodata", 0) + sections.get(".data.rel.ro", 0)
    return {"options": options, "code": code, "constants": constants}


def fmt_int(v):
    return "{:,}".format(int(round(v)))


def build_rows(figures, counts):
    frames = figures["clip_seconds"] / 0.030
    rows = []
    for d in figures["decoders"]:
        c = counts.get(d["name"], {})
        rows.append(dict(d, instr=c["decode"] / frames if "decode" in c else None, open_instr=c.get("open")))
    peers = [r for r in rows if not r["ruv"]]
    fastest_ns = min(r["ns_per_30ms_min"] for r in peers)
    with_instr = [r for r in peers if r["instr"] is not None]
    fastest_instr = min(r["instr"] for r in with_instr) if with_instr else None
    key = (lambda r: r["instr"]) if fastest_instr else (lambda r: r["ns_per_30ms_min"])
    rows.sort(key=key)
    return rows, fastest_ns, fastest_instr, frames


def peer_name(rows, value, field):
    for r in rows:
        if not r["ruv"] and r[field] == value:
            return r["label"]
    return "?"


def chart(rows, path, has_instr):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    panels = [("instr", "instructions per 30 ms (callgrind)")] if has_instr else []
    panels.append(("ns_per_30ms_min", "ns per 30 ms, min over passes"))
    fig, axes = plt.subplots(1, len(panels), figsize=(6.2 * len(panels), 0.42 * len(rows) + 1.4), squeeze=False)
    labels = [r["name"] for r in rows]
    colors = ["#c0392b" if r["ruv"] else "#7f8c8d" for r in rows]
    for ax, (field, title) in zip(axes[0], panels):
        values = [r[field] or 0 for r in rows]
        ax.barh(range(len(rows)), values, color=colors)
        ax.set_yticks(range(len(rows)))
        ax.set_yticklabels(labels)
        ax.invert_yaxis()
        ax.set_title(title, fontsize=10)
        ax.grid(axis="x", alpha=0.3)
        for i, v in enumerate(values):
            ax.text(v, i, " " + fmt_int(v), va="center", fontsize=7)
        ax.set_xlim(0, max(values) * 1.18)
    fig.suptitle("Decoding 60 s of 8 kHz speech from memory (ruv in red), one run", fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def gbench_rows(data, prefix):
    """The median over the repetitions of each benchmark whose name starts with prefix."""
    if not data:
        return []
    rows = []
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        b = dict(b, name=b.get("run_name", b["name"]))
        if b["name"].startswith(prefix):
            rows.append(b)
    return rows


def thread_efficiencies(threads_gb):
    """(output Hz, threads, frames per second, efficiency) per thread benchmark."""
    single = {}
    result = []
    for b in gbench_rows(threads_gb, "RuvDecodeThreads/"):
        m = re.search(r"hz:(\d+).*threads:(\d+)", b["name"])
        if not m:
            continue
        hz, n = m.group(1), int(m.group(2))
        if n == 1:
            single[hz] = b["frames_per_s"]
        eff = b["frames_per_s"] / (n * single[hz]) if hz in single else None
        result.append((hz, n, b["frames_per_s"], eff))
    return result


def target_rows(rows, threads_gb):
    """The issue's targets against speex q2 without enhancer, measured in this run:
    (what, figure, target, met) with figures as text."""
    by_name = {r["name"]: r for r in rows}
    peer = by_name.get(TARGET_PEER)
    out = []
    if not peer:
        return out
    for name, setting, time_target, instr_target in RATIO_TARGETS:
        r = by_name.get(name)
        if not r:
            continue
        ratio = r["ns_per_30ms_min"] / peer["ns_per_30ms_min"]
        out.append(("%s: time" % setting, "%.2f" % ratio, "≤ %.2f" % time_target, ratio <= time_target))
        if r["instr"] and peer["instr"]:
            ratio = r["instr"] / peer["instr"]
            if instr_target is None:
                out.append(("%s: instructions" % setting, "%.2f" % ratio, "-", None))
            else:
                out.append(("%s: instructions" % setting, "%.2f" % ratio, "≤ %.2f" % instr_target,
                            ratio <= instr_target))
    r22 = by_name.get(HEADLINE_22050)
    if r22:
        share = r22["open_ns_min"] / (r22["ns_per_30ms_min"] * 1000.0 / 30.0)
        out.append(("`RuvDecodeCreate` at 22050 Hz: time, share of decoding 1 s", "%.1f %%" % (100 * share),
                    "≤ %.0f %%" % (100 * CREATE_TARGET), share <= CREATE_TARGET))
        if r22.get("open_instr") and r22["instr"]:
            share = r22["open_instr"] / (r22["instr"] * 1000.0 / 30.0)
            out.append(("`RuvDecodeCreate` at 22050 Hz: instructions, share of decoding 1 s",
                        "%.1f %%" % (100 * share), "-", None))
    effs = [e for e in thread_efficiencies(threads_gb) if e[3] is not None]
    for hz in sorted({e[0] for e in effs}, key=int):
        worst = min((e for e in effs if e[0] == hz), key=lambda e: e[3])
        out.append(("%s Hz decoders on threads: lowest efficiency up to %d threads" %
                    (hz, max(e[1] for e in effs if e[0] == hz)),
                    "%.0f %% (at %d)" % (100 * worst[3], worst[1]), "≥ %.0f %%" % (100 * THREAD_TARGET),
                    worst[3] >= THREAD_TARGET))
    return out


def targets_chart(rows, path):
    """Time and instruction ratios of ruv's settings to speex q2, with the targets."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    by_name = {r["name"]: r for r in rows}
    peer = by_name.get(TARGET_PEER)
    entries = [(setting, by_name[name], t, i) for name, setting, t, i in RATIO_TARGETS if name in by_name]
    if not peer or not entries:
        return False
    fig, ax = plt.subplots(figsize=(7.5, 0.9 * len(entries) + 1.3))
    height = 0.38
    for k, (setting, r, time_target, instr_target) in enumerate(entries):
        bars = [("time", r["ns_per_30ms_min"] / peer["ns_per_30ms_min"], time_target, "#c0392b", -height / 2)]
        if r["instr"] and peer["instr"]:
            bars.append(("instructions", r["instr"] / peer["instr"], instr_target, "#e59866", height / 2))
        for label, value, target, color, offset in bars:
            ax.barh(k + offset, value, height=height, color=color, label=label if k == 0 else None)
            ax.text(value, k + offset, " %.2f" % value, va="center", fontsize=8)
            if target is not None:
                ax.plot([target, target], [k + offset - height / 2, k + offset + height / 2], color="black", lw=2)
    ax.set_yticks(range(len(entries)))
    ax.set_yticklabels([e[0] for e in entries])
    ax.invert_yaxis()
    ax.axvline(1.0, color="#7f8c8d", lw=1, ls="--")
    ax.set_xlim(0, 1.1)
    ax.set_xlabel("ruv mode 1 / speex narrowband q2 without enhancer (black ticks: targets)")
    ax.legend(loc="lower right", fontsize=8)
    ax.grid(axis="x", alpha=0.3)
    ax.set_title("ruv against speex q2 in one run: time and instructions", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return True


def write_markdown(args, path, png_name, figures, counts, decode_gb, stage_gb, threads_gb, info):
    rows, fastest_ns, fastest_instr, frames = build_rows(figures, counts)
    by_name = {r["name"]: r for r in rows}
    has_instr = fastest_instr is not None
    out = []
    w = out.append
    w("# Performance")
    w("")
    w("Figures from one run on one machine (%s, %s cores), %s. Regenerate this page with "
      "`bench/peers/report.py` (commands at the end); do not edit the figures by hand." %
      (info["cpu"], info["cores"], info["date"]))
    w("")

    # Headline.
    w("## Summary")
    w("")
    fastest_instr_label = peer_name(rows, fastest_instr, "instr") if has_instr else None
    fastest_ns_label = peer_name(rows, fastest_ns, "ns_per_30ms_min")
    for name, hz in ((HEADLINE_8000, "8000"), (HEADLINE_22050, "22050")):
        r = by_name.get(name)
        if not r:
            continue
        if has_instr and r["instr"]:
            w("- ruv, coding mode 1, %s Hz output: **%s instructions per 30 ms**, %.2f× the fastest peer "
              "(%s, %s); %s ns per 30 ms, %.2f× the fastest peer in time (%s)." %
              (hz, fmt_int(r["instr"]), r["instr"] / fastest_instr, fastest_instr_label, fmt_int(fastest_instr),
               fmt_int(r["ns_per_30ms_min"]), r["ns_per_30ms_min"] / fastest_ns, fastest_ns_label))
        else:
            w("- ruv, coding mode 1, %s Hz output: %s ns per 30 ms, %.2f× the fastest peer (%s)." %
              (hz, fmt_int(r["ns_per_30ms_min"]), r["ns_per_30ms_min"] / fastest_ns, fastest_ns_label))
    r22 = by_name.get(HEADLINE_22050)
    if r22:
        second_ns = r22["ns_per_30ms_min"] * 1000.0 / 30.0
        line = ("- `RuvDecodeCreate` at 22050 Hz takes %s ns, %.0f %% of the %s ns that decoding one second "
                "at 22050 Hz takes" % (fmt_int(r22["open_ns_min"]), 100.0 * r22["open_ns_min"] / second_ns,
                                      fmt_int(second_ns)))
        if has_instr and r22.get("open_instr") and r22["instr"]:
            second_instr = r22["instr"] * 1000.0 / 30.0
            line += ("; in instructions %s against %s (%.0f %%)" %
                     (fmt_int(r22["open_instr"]), fmt_int(second_instr), 100.0 * r22["open_instr"] / second_instr))
        w(line + ".")
    sources = {}
    for r in rows:
        m = re.match(r"ruv-m(\d)-", r["name"])
        if r["ruv"] and m:
            sources[int(m.group(1))] = r["source"].replace("ruv encoder", "the clip coded by ruv's encoder")
    w("- ruv's streams: %s." % "; ".join("mode %d, %s" % (m, sources[m]) for m in sorted(sources)))
    w("")

    # The targets, against speex q2 without enhancer in this same run.
    targets = target_rows(rows, threads_gb)
    if targets:
        w("## Targets")
        w("")
        w("Ratios of ruv (coding mode 1) to speex narrowband q2 with the enhancer off, from the one run "
          "below (time: minimum over the interleaved passes, pinned to one core; instructions: "
          "callgrind). Thread efficiency comes from `ruv_threads_bench`.")
        w("")
        w("| what | figure | target | met |")
        w("|---|---:|---:|:---:|")
        for what, figure, target, met in targets:
            w("| %s | %s | %s | %s |" % (what, figure, target, "-" if met is None else ("yes" if met else "**no**")))
        w("")
        w("![ruv against speex q2](performance_targets.png)")
        w("")

    # The one-run table.
    w("## ruv and its peers, one run")
    w("")
    w("`%s` (%.3f s, %s frames of 30 ms), %d round-robin passes per decoder. Time: wall clock of one "
      "pass over the whole clip from packets in memory, divided by the number of 30 ms frames; "
      "× real time is the clip's duration over the fastest pass. Instructions: callgrind over one "
      "decode pass (decoder set-up excluded); a SIMD instruction counts as one, so for code with "
      "vector paths the time column is the fairer comparison. Ratios are to the fastest peer in "
      "each column." %
      (os.path.basename(figures["clip"]), figures["clip_seconds"], fmt_int(frames), figures["passes"]))
    w("")
    w("| decoder | coded bit/s | ns per 30 ms (min) | ns per 30 ms (median) | × real time | "
      "instructions per 30 ms | vs fastest peer (instr.) | vs fastest peer (time) |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        label = ("**%s**" % r["label"]) if r["ruv"] else r["label"]
        instr = fmt_int(r["instr"]) if r["instr"] else "-"
        ratio_i = "%.2f" % (r["instr"] / fastest_instr) if r["instr"] and has_instr else "-"
        w("| %s | %s | %s | %s | %s | %s | %s | %.2f |" %
          (label, fmt_int(r["bit_rate"]), fmt_int(r["ns_per_30ms_min"]), fmt_int(r["ns_per_30ms_median"]),
           fmt_int(r["realtime_min"]), instr, ratio_i, r["ns_per_30ms_min"] / fastest_ns))
    w("")
    w("![decode cost per 30 ms](%s)" % png_name)
    w("")
    w("Peer settings: GSM 06.10 (libgsm); codec2 in modes 3200, 2400, 1300 and 700C; speex narrowband "
      "at quality 2 and 4 with the perceptual enhancer off, and quality 2 with it on; opus at 8 kHz, "
      "VOIP application, narrowband, 6 and 8 kbit/s, default complexity, 20 ms frames. Each pass "
      "runs on a freshly created decoder. ruv's bit rates include block headers and padding.")
    w("")

    # Where ruv's instructions go.
    profiled = [(HEADLINE_8000, "8000 Hz"), (HEADLINE_22050, "22050 Hz")]
    profiled = [(n, hz) for n, hz in profiled if counts.get(n, {}).get("profile")]
    if profiled:
        w("## Where ruv's decode instructions go")
        w("")
        w("Self instructions per function over the decode pass of the table above (callgrind; code "
          "inlined from headers counted in the function it was inlined into), per 30 ms frame, "
          "functions of at least 1 % of the pass.")
        w("")
        for n, hz in profiled:
            total = counts[n]["decode"]
            w("| coding mode 1, %s: function | instructions per 30 ms | share |" % hz)
            w("|---|---:|---:|")
            for function, value in counts[n]["profile"]:
                if value < 0.01 * total:
                    break
                w("| `%s` | %s | %.1f %% |" % (function, fmt_int(value / frames), 100.0 * value / total))
            w("")

    # Google Benchmark figures.
    blocks = gbench_rows(decode_gb, "RuvDecodeBlock/")
    creates = gbench_rows(decode_gb, "RuvDecodeCreate/")
    if blocks or creates:
        w("## Whole decoder (Google Benchmark)")
        w("")
        w("`ruv_decode_bench`: one `RuvDecodeBlock` call (eight frames) per iteration over a 60 s "
          "stream of random speech-like frames; mode 2 with each subframe's codebook flag set at "
          "random (typical) or all set. A separate run from the table above; each figure is the "
          "median of three repetitions. (Debian's Google Benchmark library prints a warning that it "
          "was built as DEBUG; that concerns the harness, not the code measured.)")
        w("")
        w("| benchmark | ns per 30 ms | × real time |")
        w("|---|---:|---:|")
        for b in blocks:
            w("| `%s` | %s | %s |" % (b["name"], fmt_int(b["frame_time"] * 1e9), fmt_int(b["audio_s"])))
        w("")
        if creates:
            w("`RuvDecodeCreate`, per output rate, in the same workspace each time:")
            w("")
            w("| benchmark | ns per call |")
            w("|---|---:|")
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
            for b in creates:
                w("| `%s` | %s |" % (b["name"], fmt_int(b["real_time"] * scale[b["time_unit"]])))
            w("")
    stages = gbench_rows(stage_gb, "")
    if stages:
        w("## Stages alone (Google Benchmark)")
        w("")
        w("`ruv_stage_bench`: each stage on inputs recorded from a pass through the pipeline; "
          "subframe stages are scaled to a whole frame (four subframes). `BuildExcitation` runs with "
          "every lag a whole number of samples or every lag fractional; real speech has about 27 % "
          "fractional lags. Stages with vector code run once per path this CPU has (`path:portable` "
          "is the portable code; SSE2 is the x86-64 baseline, SSSE3 and AVX2 are chosen at run time).")
        w("")
        w("| stage | ns per 30 ms | × real time |")
        w("|---|---:|---:|")
        for b in stages:
            w("| `%s` | %s | %s |" % (b["name"], fmt_int(b["frame_time"] * 1e9), fmt_int(b["audio_s"])))
        w("")
    threads = thread_efficiencies(threads_gb)
    if threads:
        w("## Independent decoders on threads")
        w("")
        w("`ruv_threads_bench`: N threads, one decoder each, coding mode 1, all decoding the same "
          "stream from memory; frames per second summed over the threads. Efficiency is the total over "
          "N times the single-thread figure.")
        w("")
        w("| output | threads | frames per second | efficiency |")
        w("|---|---:|---:|---:|")
        for hz, n, fps, eff in threads:
            w("| %s Hz | %d | %s | %s |" % (hz, n, fmt_int(fps), "-" if eff is None else "%.0f %%" % (100 * eff)))
        w("")

    sizes = [(b, library_size(b)) for b in [args.build] + args.size_build]
    sizes = [(b, z) for b, z in sizes if z]
    if sizes:
        w("## Library size")
        w("")
        w("`libruv.so` as built (linked with `--gc-sections`, so each build holds only the tables its "
          "creation path uses): code is `.text`, constant data `.rodata` and `.data.rel.ro`. With "
          "`RUV_COMPUTE_TABLES=ON` creation computes the 37 KB of tables each decoder holds instead of "
          "copying them (for targets where constant data costs flash); the workspace is the same.")
        w("")
        w("| build | RUV_COMPUTE_TABLES | RUV_SIMD | code bytes | constant bytes | total |")
        w("|---|---|---|---:|---:|---:|")
        for b, z in sizes:
            o = z["options"]
            w("| `%s` (%s) | %s | %s | %s | %s | %s |" %
              (os.path.basename(os.path.normpath(b)), o.get("CMAKE_BUILD_TYPE", "?"),
               o.get("RUV_COMPUTE_TABLES", "OFF"), o.get("RUV_SIMD", "ON"), fmt_int(z["code"]),
               fmt_int(z["constants"]), fmt_int(z["code"] + z["constants"])))
        w("")

    # Machine and reproduction.
    w("## Machine")
    w("")
    w("- CPU: %s, %s cores (as the OS reports them; a shared virtual machine, so times move by a "
      "few percent between runs; instruction counts repeat exactly)" % (info["cpu"], info["cores"]))
    w("- Load average when the report started (1, 5, 15 min): %s. Other work on the machine takes "
      "cores from the thread benchmark first; its figures at the full core count show that." % info["load"])
    w("- OS: %s" % info["os"])
    w("- Compiler: %s; build %s; the decoder library adds `%s`" % (info["compiler"], info["build"], info["library"]))
    w("- The one-run table: pinned to CPU %s; ruv ran on its %s vector path (the `-portable` rows on its "
      "portable code, switched for their passes)" % (figures.get("cpu", "?"), figures.get("vector_path", "?")))
    w("- Peer libraries and tools (Debian packages): %s" % info["packages"])
    w("")
    w("## Reproducing")
    w("")
    w("```sh")
    w("# the speech clips (needs sox, pocketsphinx-testdata, alsa-utils); SHARED is the team's shared folder")
    w("OUT=speech-clips sh %s" % CLIP_SCRIPT)
    w("cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build")
    w("cmake -S . -B build-computed -G Ninja -DRUV_COMPUTE_TABLES=ON && cmake --build build-computed --target ruv")
    w("/usr/bin/python3 bench/peers/report.py --build build --clips speech-clips --passes %d "
      "--size-build build-computed" % figures["passes"])
    w("")
    w("# the pieces on their own")
    w("build/bench/ruv_peers --passes 30 speech-clips/speed60.wav")
    w("valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=cg.out \\")
    w("    build/bench/ruv_peers --only ruv-m1-8k --passes 1 speech-clips/speed60.wav")
    w("grep -H -e '^desc: Trigger' -e '^totals:' cg.out.*")
    w("build/bench/ruv_decode_bench; build/bench/ruv_stage_bench; build/bench/ruv_threads_bench")
    w("```")
    w("")
    with open(path, "w") as f:
        f.write("\n".join(out))
    return rows, has_instr


def main():
    args = parse_args()
    start = started()
    # The charts come last; without matplotlib the run would end in a
    # traceback after all the measuring.
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        fail("needs matplotlib for the charts (apt-get install python3-matplotlib)")
    clip = find_clip(args)
    peers = binary(args, "ruv_peers")
    if not peers:
        fail(os.path.join(args.build, "bench", "ruv_peers") + " is missing; build it with\n"
             "    cmake --build " + args.build + " --target ruv_peers\n"
             "(it needs libgsm1-dev, libcodec2-dev, libspeex-dev, libopus-dev and valgrind)")
    with tempfile.TemporaryDirectory() as stream_dir:
        figures = run_peers(args, peers, clip, stream_dir)
        counts = {}
        if not args.no_callgrind:
            counts = count_instructions(args, peers, clip, [d["name"] for d in figures["decoders"]], stream_dir)
    decode_gb = stage_gb = threads_gb = None
    if not args.no_gbench:
        decode_gb = run_gbench(args, "ruv_decode_bench")
        stage_gb = run_gbench(args, "ruv_stage_bench")
        threads_gb = run_gbench(args, "ruv_threads_bench")
    os.makedirs(args.out, exist_ok=True)
    md = os.path.join(args.out, "performance.md")
    png = os.path.join(args.out, "performance.png")
    targets_png = os.path.join(args.out, "performance_targets.png")
    # Each file is made under a temporary name and all are renamed at the
    # end, so a failure or an interruption leaves the old page and charts.
    # (The name keeps its extension, which tells matplotlib the format.)
    def partial(path):
        root, ext = os.path.splitext(path)
        return "%s.part%d%s" % (root, os.getpid(), ext)
    made = []
    try:
        rows, has_instr = write_markdown(args, partial(md), os.path.basename(png), figures, counts, decode_gb,
                                         stage_gb, threads_gb, machine(figures, start))
        made.append(md)
        chart(rows, partial(png), has_instr)
        made.append(png)
        if targets_chart(rows, partial(targets_png)):
            made.append(targets_png)
        for path in made:
            os.replace(partial(path), path)
    finally:
        for path in (md, png, targets_png):
            if os.path.exists(partial(path)):
                os.remove(partial(path))
    print("report.py: wrote %s and %s" % (md, png), file=sys.stderr)


if __name__ == "__main__":
    main()
