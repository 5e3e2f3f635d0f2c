# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""ruv: a low-bitrate speech codec, with numpy in and out.

Decoding: ``decode`` (a whole stream), ``StreamReader`` / ``open_stream``
(block by block, seeking, concealment), ``Decoder`` (bare blocks, exactly
one per call); ``info`` tells what a stream holds without decoding it.
Encoding: ``encode`` and the streaming ``Encoder``; ``compare`` measures
decoded speech against its original. ``augment.Codec`` runs audio of any rate
through the codec; ``python3 -m ruv.batch`` runs a corpus on Dask.

Every failure of the codec raises ``RuvError``, whose ``name`` says what went
wrong; the GIL is released while decoding and encoding, and decoded samples
come back as numpy arrays without a copy.
"""

import os
from typing import Any, Dict, NamedTuple, Optional, Tuple, Union

import numpy

from .errors import RuvError
from ._ruv import (BLOCK_DECODED, BLOCK_END, BLOCK_SILENCE, Decoder, Encoder, StreamReader, compare,
                   encode, read_speech, resample)
from . import _ruv

__all__ = [
    "BLOCK_DECODED", "BLOCK_END", "BLOCK_SILENCE", "Block", "Decoder", "Encoder", "RuvError",
    "StreamReader", "augment", "compare", "decode", "encode", "info", "open_stream", "read_speech", "resample",
]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, numpy.ndarray]


class Block(NamedTuple):
    """One block of a stream as StreamReader gives it."""

    samples: numpy.ndarray  # int16 (bits=16) or uint8 (bits=8), at the reader's rate
    offset: int             # its first byte in the stream
    seconds: float          # its start time
    frames: int             # frames it holds (0 for the end-of-stream and frameless blocks)
    kind: str               # "eight_frames", "counted", "silent", "frameless", "end_of_stream"
    lost: bool              # treated as lost (lose_next): concealed or silent samples


def _coded_bytes(source: Source):
    """The bytes of a stream: a file's content, or the buffer itself, unread."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            return f.read()
    return source


def decode(source: Source, rate: int = 8000, bits: int = 16, enhance: bool = False,
           mode: Optional[int] = None, keep_silent: bool = False) -> Tuple[numpy.ndarray, int]:
    """Decodes a whole stream: returns (samples, rate).

    source: a file path, or the stream's bytes in any contiguous bytes-like
    object (bytes, bytearray, memoryview, a numpy uint8 array; read in place).
    rate: 8000, 11025 or 22050 Hz. bits: 16 gives int16 samples, 8 uint8
    samples (128 is silence). mode: the coding mode when it is known; by
    default the header tag, else the one mode that parses the stream.
    keep_silent: decode the frames of silent blocks instead of silence.
    enhance: run the listener's postfilter (formant and pitch emphasis, same
    loudness) on the decoder's output, as ``ruv decode --enhance`` does.

    The samples are exactly the decoder library's output (framed by ruvfile,
    the host stream library). Raises RuvError named by ruvfile's status: a
    refused header ("RUVFILE_ERR_NOT_A_STREAM", "RUVFILE_ERR_SHORT_HEADER",
    "RUVFILE_ERR_BAD_RATE", "RUVFILE_ERR_BAD_VERSION", "RUVFILE_ERR_BLOCK_NOT_STREAM"),
    an unsettled coding mode ("RUVFILE_ERR_MODE_AMBIGUOUS", "RUVFILE_ERR_MODE_UNKNOWN")
    or damage ("RUVFILE_ERR_INVALID_BLOCK", "RUVFILE_ERR_TRUNCATED_BLOCK").
    """
    return _ruv._decode(_coded_bytes(source), rate, bits, enhance, mode, keep_silent)


def info(source: Source, mode: Optional[int] = None, blocks: bool = False) -> Dict[str, Any]:
    """What a stream holds, found without decoding it: a dict with the fields
    that ``ruv info --json`` prints, from the same code.

    source: a file path, or the stream's bytes in any contiguous bytes-like
    object. mode: the coding mode when it is known; by default the header
    tag, else the one mode that parses the stream by a clear margin. blocks:
    add ``block_list``, every block (as ``ruv info --json --blocks``).

    The keys: ``file`` (the path, escaped as the tool escapes names; "<bytes>"
    for a buffer), ``bytes``, ``header`` (sample_rate, version, extra,
    tagged), ``coding_mode`` and ``mode_source`` ("given", "header_tag",
    "parse", "no_frames" or "undecided"), ``mode_trials`` (each mode's walk,
    when the mode was not given or tagged), ``duration_ms``, ``frames``,
    ``bit_rate``, ``average_frame_bits``, ``blocks`` (counts by kind),
    ``problems`` (kind, offset, bytes, loses_speech, message) and
    ``mode_hint`` (for a mode given or tagged that another mode beats). A
    stream that cannot be read is described, not refused: ``error`` and
    ``error_offset`` say why, in the tool's words.
    """
    if isinstance(source, (str, os.PathLike)):
        return _ruv._info(_coded_bytes(source), os.fsencode(source), mode, blocks)
    return _ruv._info(source, None, mode, blocks)


def open_stream(source: Source, rate: int = 8000, bits: int = 16, enhance: bool = False,
                mode: Optional[int] = None, keep_silent: bool = False) -> StreamReader:
    """A StreamReader over a file path or a stream's bytes (see StreamReader)."""
    return StreamReader(_coded_bytes(source), rate, bits, enhance, mode, keep_silent)

# Last: augment needs decode above.
from . import augment  # noqa: E402
