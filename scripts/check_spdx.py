#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Checks that every source file of the tree starts with the licence header.

    python3 scripts/check_spdx.py          list the files without it; exit 1 if any
    python3 scripts/check_spdx.py --fix    add it to them

Source files are C and C++ (.c .cc .cpp .h .hpp), CMake (CMakeLists.txt,
.cmake, .cmake.in), Python (.py .pyi), shell (.sh, .ci/run) and JavaScript
(.js .mjs .cjs), as git lists them (tracked, or new and not ignored), so
build trees stay out; so do the sample streams and the test data. The header
is two comment lines, after a shebang line if there is one:

    // SPDX-FileCopyrightText: 2026 the ruv authors
    // SPDX-License-Identifier: BSD-3-Clause

with "#" for CMake, Python and shell, and /* */ for C files and the headers
that C includes. Standard library only.
"""

import argparse
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COPYRIGHT = "SPDX-FileCopyrightText: 2026 the ruv authors"
LICENSE = "SPDX-License-Identifier: BSD-3-Clause"

SLASH_SUFFIXES = {".cc", ".cpp", ".hpp", ".js", ".mjs", ".cjs"}
HASH_SUFFIXES = {".cmake", ".py", ".pyi", ".sh"}
HASH_NAMES = {"CMakeLists.txt"}
HASH_PATHS = {".ci/run"}
# Data, not source: streams, corpora, decoded samples.
EXCLUDED_PREFIXES = ("samples/", "tests/vectors/streams/", "fuzz/corpus/")
# The header may sit this far down (a shebang, a block comment's opening line).
HEADER_WINDOW = 4


def comment_style(path):
    """'slash', 'block' or 'hash' for a source file, None for any other file."""
    name = path.name
    if path.as_posix() in HASH_PATHS or name in HASH_NAMES or name.endswith(".cmake.in"):
        return "hash"
    if path.suffix in HASH_SUFFIXES:
        return "hash"
    if path.suffix in SLASH_SUFFIXES:
        return "slash"
    if path.suffix in (".c", ".h"):
        return "block"
    return None


def candidate_files():
    """The tree's files as git sees them, or every file outside build trees."""
    try:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True, text=True).stdout.splitlines()
        names = sorted(set(listed))
    except (OSError, subprocess.CalledProcessError):
        names = sorted(p.relative_to(ROOT).as_posix() for p in ROOT.rglob("*")
                       if p.is_file() and not p.relative_to(ROOT).parts[0].startswith(("build", ".git")))
    for name in names:
        if name.startswith(EXCLUDED_PREFIXES) or "/node_modules/" in f"/{name}":
            continue
        path = Path(name)
        if comment_style(path) and (ROOT / path).is_file():
            yield path


def has_header(text):
    lines = text.splitlines()[:HEADER_WINDOW + 1]
    if lines and lines[0].startswith("#!"):
        lines = lines[1:]
    lines = lines[:HEADER_WINDOW]
    copyright_at = next((i for i, line in enumerate(lines) if COPYRIGHT in line), None)
    return copyright_at is not None and any(LICENSE in line for line in lines[copyright_at + 1:])


def header_for(style, text):
    if style == "hash":
        return f"# {COPYRIGHT}\n# {LICENSE}\n"
    if style == "slash":
        return f"// {COPYRIGHT}\n// {LICENSE}\n"
    # A .h that is C++ only takes C++ comments like the rest of its file.
    if "#pragma once" in text and "extern \"C\"" not in text and "__cplusplus" not in text:
        return f"// {COPYRIGHT}\n// {LICENSE}\n"
    return f"/* {COPYRIGHT} */\n/* {LICENSE} */\n"


def add_header(path):
    file = ROOT / path
    text = file.read_text()
    header = header_for(comment_style(path), text)
    if text.startswith("#!"):
        first, _, rest = text.partition("\n")
        text = f"{first}\n{header}{rest}"
    else:
        text = header + text
    file.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fix", action="store_true", help="add the header where it is missing")
    args = parser.parse_args()
    checked = 0
    missing = []
    for path in candidate_files():
        checked += 1
        if not has_header((ROOT / path).read_text(errors="replace")):
            missing.append(path)
    if args.fix:
        for path in missing:
            add_header(path)
        print(f"check_spdx: added the licence header to {len(missing)} of {checked} source files")
        return 0
    for path in missing:
        print(f"{path}: no SPDX licence header in its first lines (scripts/check_spdx.py --fix adds it)")
    print(f"check_spdx: {checked} source files, {len(missing)} without the licence header")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
