# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Encoding from Python gives `ruv encode`'s stream; compare gives `ruv compare`'s figures."""

import json
import os
import pathlib
import shutil

import numpy
import pytest

import ruv
from conftest import SAMPLES, read_wav, write_wav

SPEECH = SAMPLES / "lv0880.wav"


@pytest.fixture(scope="module")
def speech():
    samples, rate = read_wav(SPEECH)
    return samples[0], rate


@pytest.fixture(scope="module")
def stereo_22050(speech, tmp_path_factory):
    """Two different channels at 22050 Hz, as a WAV file and as samples."""
    mono, rate = speech
    n = int(len(mono) * 22050 / rate)
    t = numpy.arange(n) * rate / 22050
    left = numpy.interp(t, numpy.arange(len(mono)), mono.astype(float))
    right = 0.5 * left + 2000 * numpy.sin(2 * numpy.pi * 440 * numpy.arange(n) / 22050)
    samples = numpy.round(numpy.stack([left, right])).astype(numpy.int16)
    path = tmp_path_factory.mktemp("audio") / "stereo.wav"
    write_wav(path, samples, 22050)
    return samples, path


@pytest.mark.parametrize("options,flags", [
    ({"mode": 0}, ["--mode", 0]),
    ({"mode": 1}, ["--mode", 1]),
    ({"mode": 2}, ["--mode", 2]),
    ({"mode": 2, "quality": 9}, ["--mode", 2, "--quality", 9]),
    ({"mode": 2, "bitrate": 3500}, ["--mode", 2, "--bitrate", 3500]),
    ({"mode": 1, "vad": True}, ["--mode", 1, "--vad"]),
    ({"mode": 0, "complexity": 3}, ["--mode", 0, "--complexity", 3]),
])
def test_encode_gives_the_tool_stream(speech, options, flags, tool, tmp_path):
    samples, rate = speech
    out = tmp_path / "tool.ruv"
    tool("encode", SPEECH, "-o", out, "-q", *flags)
    assert ruv.encode(samples, rate, **options) == out.read_bytes()


def test_encode_converts_rate_and_channels_as_the_tool_does(stereo_22050, tool, tmp_path):
    samples, path = stereo_22050
    out = tmp_path / "tool.ruv"
    tool("encode", path, "-o", out, "-q")
    expected = out.read_bytes()
    assert ruv.encode(samples, 22050) == expected
    assert ruv.encode(samples.astype(numpy.float32) / 32768, 22050) == expected
    # A view with strides (the channels of an [n, channels] array) reads alike.
    assert ruv.encode(numpy.ascontiguousarray(samples.T).T, 22050) == expected
    # read_speech gives what the tool codes.
    assert ruv.encode(ruv.read_speech(path), 8000) == expected


@pytest.mark.parametrize("rate,channels", [(8000, 1), (22050, 2)])
def test_encoder_in_pieces_gives_the_whole_stream(speech, stereo_22050, rate, channels):
    samples = speech[0] if rate == 8000 else stereo_22050[0]
    whole = ruv.encode(samples, rate, mode=2)
    encoder = ruv.Encoder(rate, mode=2, channels=channels)
    rng = numpy.random.default_rng(7)
    pieces, start = [], 0
    n = samples.shape[-1]
    while start < n:
        size = int(rng.integers(1, 3000))
        pieces.append(encoder.write(samples[..., start:start + size]))
        start += size
    pieces.append(encoder.finish())
    assert pieces[0][:1] == b"\xf8" or pieces[0] == b""
    assert b"".join(pieces) == whole
    assert encoder.finished
    with pytest.raises(ValueError):
        encoder.write(samples[..., :10])


def test_compare_gives_the_tool_figures(speech, tool, tmp_path):
    samples, rate = speech
    decoded, _ = ruv.decode(ruv.encode(samples, rate))
    path = tmp_path / "decoded.wav"
    write_wav(path, decoded, 8000)
    expected = json.loads(tool("compare", "--json", SPEECH, path))
    for got in (ruv.compare(samples, decoded), ruv.compare(SPEECH, path), ruv.compare(str(SPEECH), decoded)):
        assert got.keys() == expected.keys()
        for key, value in expected.items():
            assert got[key] == pytest.approx(value, abs=5e-4), key


@pytest.mark.parametrize("call,error", [
    (lambda x: ruv.encode(x, 8000, mode=3), ValueError),
    (lambda x: ruv.encode(x, 8000, mode=1, bitrate=4000), ValueError),
    (lambda x: ruv.encode(x, 8000, mode=2, bitrate=9000), ValueError),
    (lambda x: ruv.encode(x, 8000, mode=2, quality=11), ValueError),
    (lambda x: ruv.encode(x, 8000, complexity=-1), ValueError),
    (lambda x: ruv.encode(x, 0), ValueError),
    (lambda x: ruv.encode(x.astype(numpy.int32), 8000), TypeError),
    (lambda x: ruv.encode(x.reshape(1, 1, -1), 8000), ValueError),
    (lambda x: ruv.encode(list(x), 8000), TypeError),
    (lambda x: ruv.Encoder(8000, channels=2).write(x), ValueError),
])
def test_bad_encoder_arguments_raise(speech, call, error):
    with pytest.raises(error):
        call(speech[0][:2400])


def test_unreadable_audio_raises(tmp_path):
    bad = tmp_path / "bad.wav"
    bad.write_bytes(b"RIFF\x10\x00\x00\x00WAVEjunkjunkjunk")
    with pytest.raises(ruv.RuvError) as caught:
        ruv.read_speech(bad)
    assert caught.value.name == "RuvErrBadAudio"
    assert "not a readable audio file" in str(caught.value) and "--raw" not in str(caught.value)
    with pytest.raises(OSError):
        ruv.read_speech(tmp_path / "missing.wav")


@pytest.mark.parametrize("name", ["plain.wav", "caf\u00e9 \u8a9e.wav", b"latin1-caf\xe9.wav"],
                         ids=["ascii", "utf8", "not-utf8"])
def test_audio_paths_open_in_every_spelling(tmp_path, name):
    # A name that is not UTF-8 reaches Python as a str with surrogate escapes
    # (os.listdir, pathlib.glob); the file system takes its bytes.
    path = os.path.join(os.fsencode(tmp_path), name if isinstance(name, bytes) else os.fsencode(name))
    try:
        shutil.copyfile(os.fsencode(SPEECH), path)
    except OSError:
        pytest.skip("the file system refuses the name")
    expected = ruv.read_speech(SPEECH)
    for spelling in (os.fsdecode(path), pathlib.Path(os.fsdecode(path)), path):
        assert numpy.array_equal(ruv.read_speech(spelling), expected)
    assert ruv.compare(os.fsdecode(path), pathlib.Path(os.fsdecode(path)))["snr_db"] == 99.0


def test_resample_round_trip_keeps_a_tone():
    t = numpy.arange(8000) / 8000
    tone = (0.5 * numpy.sin(2 * numpy.pi * 300 * t)).astype(numpy.float32)
    up = ruv.resample(tone, 8000, 44100)
    assert abs(len(up) - 44100) <= 1
    back = ruv.resample(up, 44100, 8000)
    assert numpy.max(numpy.abs(back[200:-200] - tone[200:len(back) - 200])) < 1e-3
