# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""What a batch works on: the items of a manifest (JSON lines) or a folder."""

import json
import pathlib
from dataclasses import dataclass
from typing import List

AUDIO_SUFFIXES = (".wav", ".flac", ".ogg", ".aiff", ".aif", ".au")


@dataclass(frozen=True, order=True)
class Item:
    """One input: its id in the report and the audio file's path."""

    id: str
    path: str


class ManifestError(ValueError):
    """A manifest that cannot be read; says where."""


def read_manifest(source, exclude=None) -> List[Item]:
    """Items of a JSON-lines manifest or a folder, sorted by id.

    A manifest line is {"path": "a.wav"} or {"id": "x", "path": "a.wav"};
    relative paths count from the manifest's folder, and the id defaults to
    the path as written. A folder gives every audio file below it, with its
    path relative to the folder as id, except those below `exclude` (the
    batch's output folder, whose decoded PCM is no input).
    """
    source = pathlib.Path(source)
    if source.is_dir():
        skipped = pathlib.Path(exclude).resolve() if exclude is not None else None
        items = [Item(p.relative_to(source).as_posix(), str(p)) for p in sorted(source.rglob("*"))
                 if p.is_file() and p.suffix.lower() in AUDIO_SUFFIXES
                 and not (skipped is not None and p.resolve().is_relative_to(skipped))]
    else:
        items = list(_read_lines(source))
    seen = set()
    for item in items:
        if item.id in seen:
            raise ManifestError(f"{source}: the id {item.id!r} appears twice")
        seen.add(item.id)
    return sorted(items)


def _read_lines(manifest: pathlib.Path):
    base = manifest.parent
    with open(manifest, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            try:
                entry = json.loads(line)
                path = entry["path"]
                if not isinstance(path, str) or not path:
                    raise KeyError("path")
                item_id = entry.get("id", path)
            except (json.JSONDecodeError, KeyError, TypeError, AttributeError):
                raise ManifestError(f"{manifest}: line {number}: expected a JSON object with a \"path\"") from None
            yield Item(str(item_id), str(base / path))
