# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""ruv: a low-bitrate speech codec, with numpy in and out.

Decoding: ``decode`` (a whole stream), ``info`` (what a stream holds, as
``ruv info --json``), ``Decoder`` (bare blocks, exactly one per call).
Encoding: ``encode`` and the streaming ``Encoder``; ``compare`` measures
decoded speech against its original. ``augment.Codec`` runs audio of any rate
through the codec; ``python3 -m ruv.batch`` runs a corpus on Dask.

Every failure of the codec raises ``RuvError``, whose ``name`` says what went
wrong; the GIL is released while decoding and encoding, and decoded samples
come back as numpy arrays without a copy.
"""

import os
from typing import Optional, Tuple, Union

import numpy

from .errors import RuvError
from ._ruv import (BLOCK_DECODED, BLOCK_END, BLOCK_SILENCE, Decoder, Encoder, compare, encode,
                   read_speech, resample)
from . import _ruv

__all__ = [
    "BLOCK_DECODED", "BLOCK_END", "BLOCK_SILENCE", "Decoder", "Encoder", "RuvError",
    "augment", "compare", "decode", "encode", "read_speech", "resample",
]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, numpy.ndarray]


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
    enhance: the listener's postfilter (not available yet: raises RuvError
    "RuvErrNoPostfilter").

    The samples are exactly the decoder library's output, in the array that
    the library wrote them into. Raises RuvError for a refused header
    ("RuvErrBadHeader", "RuvErrBadVersion"), an unsettled coding mode
    ("RuvErrUndecidedMode") or damage ("RuvErrBadBlock", "RuvErrTruncatedBlock").
    """
    if enhance:
        raise RuvError("RuvErrNoPostfilter",
                       "enhance=True needs the listener's postfilter, which this build does not have")
    return _ruv._decode(_coded_bytes(source), rate, bits, mode, keep_silent)

# Last: augment needs decode above.
from . import augment  # noqa: E402
