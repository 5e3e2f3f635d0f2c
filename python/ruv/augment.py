# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Codec augmentation for training data: audio through the codec and back.

    codec = ruv.augment.Codec(mode=1)
    coded = codec(samples, rate)     # float [channels, n] -> float [channels, n]

Each channel goes down to 8000 Hz, through the encoder and the decoder, and
back up to its own rate, with the rate converter that ``ruv encode`` uses.
A Codec holds only its settings, so it pickles for worker processes
(torch DataLoader, multiprocessing, Dask).
"""

from dataclasses import dataclass
from typing import Optional

import numpy

from . import _ruv
from . import decode as _decode

__all__ = ["Codec"]


@dataclass(frozen=True)
class Codec:
    """The codec as a transform of float audio at any sampling rate.

    mode, bitrate, quality, vad, complexity: as ``ruv.encode`` takes them
    (a low complexity codes a corpus several times faster). keep_silent:
    decode silent blocks' frames instead of silence (only with vad).
    """

    mode: int = 1
    bitrate: Optional[float] = None
    quality: int = 5
    vad: bool = False
    keep_silent: bool = False
    complexity: int = 10

    def __post_init__(self):
        # Settings the encoder refuses fail here, not in a worker later.
        _ruv.encode(numpy.zeros(240, numpy.int16), 8000, self.mode, self.bitrate, self.vad, self.quality,
                    self.complexity)

    def __call__(self, samples: numpy.ndarray, rate: int) -> numpy.ndarray:
        """Returns `samples` ([n] or [channels, n], float) after the codec, same shape, rate and dtype."""
        x = numpy.asarray(samples)
        if x.dtype not in (numpy.float32, numpy.float64):
            raise TypeError(f"Codec takes float samples (full scale 1.0), not {x.dtype}")
        if x.ndim not in (1, 2):
            raise ValueError(f"Codec takes samples of shape [n] or [channels, n], not {x.shape}")
        out = numpy.empty_like(x)
        # Channels as rows, views of both arrays (reshape(-1, n) cannot tell
        # the channels when n is 0).
        rows, sources = (out, x) if x.ndim == 2 else (out[numpy.newaxis], x[numpy.newaxis])
        for channel, source in zip(rows, sources):
            channel[:] = self._one_channel(source, rate)
        return out

    def _one_channel(self, samples: numpy.ndarray, rate: int) -> numpy.ndarray:
        n = samples.shape[0]
        stream = _ruv.encode(samples, rate, self.mode, self.bitrate, self.vad, self.quality, self.complexity)
        decoded, _ = _decode(stream, mode=self.mode, keep_silent=self.keep_silent)
        speech = decoded.astype(numpy.float32) / 32768.0
        back = _ruv.resample(speech, 8000, rate) if rate != 8000 else speech
        # The codec pads to whole frames; the converter's length may differ
        # by a sample: cut or pad to the input's length.
        if back.shape[0] >= n:
            return back[:n]
        return numpy.concatenate([back, numpy.zeros(n - back.shape[0], numpy.float32)])
