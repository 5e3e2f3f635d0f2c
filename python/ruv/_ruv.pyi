# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Type stubs of the compiled half of the ruv package."""

import os
from typing import Optional, Tuple, TypedDict, Union

import numpy
import numpy.typing

from .errors import RuvError as RuvError  # noqa: F401

BytesLike = Union[bytes, bytearray, memoryview, numpy.ndarray]
Samples = numpy.typing.NDArray[Union[numpy.int16, numpy.float32, numpy.float64]]
PathLike = Union[str, "os.PathLike[str]"]

BLOCK_DECODED: int
BLOCK_SILENCE: int
BLOCK_END: int


class Figures(TypedDict):
    lag: int
    segmental_snr_db: float
    snr_db: float
    log_spectral_distance_db: float
    segments: int
    kept_segments: int


class Decoder:
    def __init__(self, mode: int, rate: int = 8000, bits: int = 16, keep_silent: bool = False) -> None: ...
    def decode(self, block: BytesLike) -> numpy.ndarray: ...
    @property
    def mode(self) -> int: ...
    @property
    def rate(self) -> int: ...
    @property
    def bits(self) -> int: ...
    @property
    def keep_silent(self) -> bool: ...
    @property
    def last_status(self) -> int: ...


class Encoder:
    def __init__(self, rate: int, mode: int = 1, bitrate: Optional[float] = None, vad: bool = False,
                 quality: int = 5, channels: int = 1) -> None: ...
    def write(self, samples: Samples) -> bytes: ...
    def finish(self) -> bytes: ...
    @property
    def finished(self) -> bool: ...
    @property
    def rate(self) -> int: ...
    @property
    def channels(self) -> int: ...


def encode(samples: Samples, rate: int, mode: int = 1, bitrate: Optional[float] = None, vad: bool = False,
           quality: int = 5) -> bytes: ...
def compare(reference: Union[PathLike, Samples], decoded: Union[PathLike, Samples], rate: int = 8000) -> Figures: ...
def read_speech(path: PathLike) -> numpy.typing.NDArray[numpy.int16]: ...
def resample(samples: numpy.typing.ArrayLike, from_rate: int, to_rate: int) -> numpy.typing.NDArray[numpy.float32]: ...
def _decode(data: BytesLike, rate: int = 8000, bits: int = 16, mode: Optional[int] = None,
            keep_silent: bool = False) -> Tuple[numpy.ndarray, int]: ...
