# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""The batch's outputs: one item's work and row, written atomically into shards."""

import hashlib
import json
import math
import os
import pathlib
import tempfile
import wave
from dataclasses import asdict, dataclass
from typing import Optional

import numpy

import ruv

REPORT_FIELDS = ("id", "path", "status", "error", "message", "duration_s", "bytes", "bit_rate",
                 "stream_sha256", "pcm_sha256", "segmental_snr_db", "snr_db", "log_spectral_distance_db")


@dataclass(frozen=True)
class Settings:
    """How every item is coded; a rerun must use the same to resume."""

    mode: int = 1
    bitrate: Optional[float] = None
    quality: int = 5
    vad: bool = False
    shards: int = 16
    write_pcm: bool = True
    complexity: int = 10


def _id_bytes(item_id: str) -> bytes:
    # UTF-8, with the bytes back in place of surrogate escapes: ids taken from
    # file names that are not UTF-8 hold them.
    return item_id.encode("utf-8", "surrogateescape")


def shard_of(item_id: str, shards: int) -> str:
    return f"shard-{int(hashlib.sha1(_id_bytes(item_id)).hexdigest(), 16) % shards:03d}"


def file_stem(item_id: str) -> str:
    """A file name for an id (ids may hold slashes), unique by a short hash."""
    safe = "".join(c if c.isalnum() or c in "-_." else "_" for c in item_id)[-80:]
    return f"{safe}-{hashlib.sha1(_id_bytes(item_id)).hexdigest()[:8]}"


def write_atomically(path: pathlib.Path, data: bytes) -> None:
    """Writes by a temporary file beside `path` and a rename: never half a file."""
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=path.parent, prefix=".", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def row_path(out: pathlib.Path, item_id: str, shards: int) -> pathlib.Path:
    return out / "rows" / shard_of(item_id, shards) / (file_stem(item_id) + ".json")


def wav_bytes(samples: numpy.ndarray, rate: int) -> bytes:
    import io
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.astype("<i2").tobytes())
    return buffer.getvalue()


def _figure(value: float) -> Optional[float]:
    """A quality figure for a row: rounded, or None where it has no value (the
    SNR of a silent reference is -inf), since JSON has no infinity or NaN."""
    return round(value, 4) if math.isfinite(value) else None


def process_item(item, settings: Settings, out: str) -> dict:
    """Encodes, decodes and scores one item; writes its stream, PCM and row.

    Never raises for a bad input: the row says what went wrong.
    """
    out = pathlib.Path(out)
    row = dict.fromkeys(REPORT_FIELDS)
    row.update(id=item.id, path=item.path)
    try:
        speech = ruv.read_speech(item.path)
        stream = ruv.encode(speech, 8000, mode=settings.mode, bitrate=settings.bitrate, vad=settings.vad,
                            quality=settings.quality, complexity=settings.complexity)
        decoded, _ = ruv.decode(stream, mode=settings.mode)
        figures = ruv.compare(speech, decoded)
        shard = out / "streams" / shard_of(item.id, settings.shards)
        write_atomically(shard / (file_stem(item.id) + ".ruv"), stream)
        if settings.write_pcm:
            write_atomically(out / "pcm" / shard_of(item.id, settings.shards) / (file_stem(item.id) + ".wav"),
                             wav_bytes(decoded, 8000))
        duration = len(decoded) / 8000
        row.update(status="ok", duration_s=round(duration, 3), bytes=len(stream),
                   bit_rate=round(len(stream) * 8 / duration, 1) if duration else 0.0,
                   stream_sha256=hashlib.sha256(stream).hexdigest(),
                   pcm_sha256=hashlib.sha256(decoded.tobytes()).hexdigest(),
                   segmental_snr_db=_figure(figures["segmental_snr_db"]),
                   snr_db=_figure(figures["snr_db"]),
                   log_spectral_distance_db=_figure(figures["log_spectral_distance_db"]))
    except ruv.RuvError as e:
        row.update(status="error", error=e.name, message=str(e))
    except (OSError, ValueError) as e:
        row.update(status="error", error=type(e).__name__, message=str(e))
    write_atomically(row_path(out, item.id, settings.shards), (json.dumps(row, sort_keys=True) + "\n").encode())
    return row


def settings_json(settings: Settings) -> str:
    fields = asdict(settings)
    # Folders made before the setting existed were coded at the default
    # complexity and resume at it.
    if settings.complexity == Settings.complexity:
        del fields["complexity"]
    return json.dumps(fields, sort_keys=True)
