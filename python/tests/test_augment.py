# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""ruv.augment.Codec: audio of any rate and shape through the codec and back."""

import pickle

import numpy
import pytest

import ruv
import ruv.augment
from conftest import SAMPLES, read_wav


@pytest.fixture(scope="module")
def speech():
    samples, _ = read_wav(SAMPLES / "lv0930.wav")
    return samples[0].astype(numpy.float32) / 32768


@pytest.mark.parametrize("rate,channels,dtype", [(8000, None, numpy.float32), (16000, 2, numpy.float32),
                                                 (44100, 1, numpy.float64)])
def test_codec_keeps_shape_rate_and_dtype(speech, rate, channels, dtype):
    x = ruv.resample(speech, 8000, rate).astype(dtype)
    if channels is not None:
        x = numpy.stack([x * (0.5 + 0.5 * c) for c in range(channels)])
    y = ruv.augment.Codec(mode=1)(x, rate)
    assert y.shape == x.shape and y.dtype == x.dtype
    # The codec's own distortion: speech stays speech, aligned with the input.
    for a, b in zip(x.reshape(-1, x.shape[-1]), y.reshape(-1, y.shape[-1])):
        figures = ruv.compare(a.astype(numpy.float32), b.astype(numpy.float32), rate=rate)
        assert figures["lag"] == 0 and figures["segmental_snr_db"] > 5


@pytest.mark.parametrize("options", [{"mode": 2, "bitrate": 4000}, {"mode": 1, "complexity": 0}])
def test_at_8000_hz_it_is_exactly_encode_then_decode(speech, options):
    y = ruv.augment.Codec(**options)(speech, 8000)
    decoded, _ = ruv.decode(ruv.encode(speech, 8000, **options))
    assert numpy.array_equal(y, decoded[: len(speech)].astype(numpy.float32) / 32768)


def test_codec_pickles_for_worker_processes(speech):
    codec = ruv.augment.Codec(mode=0, vad=True)
    again = pickle.loads(pickle.dumps(codec))
    assert again == codec
    assert numpy.array_equal(again(speech, 8000), codec(speech, 8000))


def test_codec_refuses_what_it_cannot_code(speech):
    with pytest.raises(ValueError):
        ruv.augment.Codec(mode=1, bitrate=4000)
    with pytest.raises(TypeError):
        ruv.augment.Codec()(numpy.zeros(100, numpy.int16), 8000)
    with pytest.raises(ValueError):
        ruv.augment.Codec()(numpy.zeros((1, 1, 100), numpy.float32), 8000)


@pytest.mark.parametrize("shape", [(0,), (2, 0), (0, 100)])
@pytest.mark.parametrize("rate", [8000, 16000])
def test_codec_passes_empty_audio_through(shape, rate):
    # A corpus holds empty clips; a data loader must not die on one.
    x = numpy.zeros(shape, numpy.float32)
    y = ruv.augment.Codec()(x, rate)
    assert y.shape == x.shape and y.dtype == x.dtype
