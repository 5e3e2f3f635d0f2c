# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Decoding from Python gives the decoder library's bytes, and misuse raises."""

import array
import struct

import numpy
import pytest

import ruv
from conftest import SAMPLE_STREAMS, VECTORS

RATES = (8000, 11025, 22050)
RATE_OPTIONS = {8000: 0, 22050: 4, 11025: 5}


def read_manifest():
    if not (VECTORS / "manifest.txt").exists():
        return []
    rows = []
    for line in (VECTORS / "manifest.txt").read_text().splitlines():
        if line and not line.startswith("#"):
            name, mode, lengths = line.split()
            rows.append((name, int(mode), [int(n) for n in lengths.split(",")]))
    return rows


def read_golden():
    golden = {}
    for line in (VECTORS / "golden.txt").read_text().splitlines():
        if line and not line.startswith("#"):
            key, value = line.rsplit(" ", 1)
            golden[key] = value
    return golden


class Checksum:
    """FNV-1a 64 over every call's results and PCM, as the vector runner sums them."""

    def __init__(self):
        self.h = 14695981039346656037

    def add(self, data):
        h = self.h
        for b in data:
            h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
        self.h = h

    def add_u32(self, v):
        self.add(struct.pack("<I", v))


VECTOR_ROWS = read_manifest()


@pytest.mark.parametrize("name,mode,lengths", VECTOR_ROWS, ids=[r[0] for r in VECTOR_ROWS])
def test_golden_vectors_decode_to_the_library_bytes(name, mode, lengths):
    if not VECTOR_ROWS:
        pytest.skip("no golden vectors")
    golden = read_golden()
    data = (VECTORS / name).read_bytes()
    for rate in RATES:
        for bits in (16, 8):
            for silence in (0, 1):
                decoder = ruv.Decoder(mode, rate=rate, bits=bits, keep_silent=not silence)
                total = Checksum()
                offset = 19
                for length in lengths:
                    pcm = decoder.decode(memoryview(data)[offset:offset + length])
                    raw = pcm.tobytes()
                    total.add_u32(0)
                    total.add_u32(len(raw))
                    total.add_u32(decoder.last_status)
                    total.add(raw)
                    offset += length
                key = f"{name} rate{RATE_OPTIONS[rate]} {bits}bit silence{silence}"
                assert f"{total.h:016x}" == golden[key], key


@pytest.mark.parametrize("path", SAMPLE_STREAMS, ids=[p.name for p in SAMPLE_STREAMS])
def test_streams_decode_as_the_tool_decodes_them(path, tool):
    # Every coding mode (the samples come in all three) at every rate and width.
    for rate in RATES:
        for bits in (16, 8):
            samples, got_rate = ruv.decode(path, rate=rate, bits=bits)
            expected = tool("decode", "--raw", "--rate", rate, "--bits", bits, "-o", "-", path)
            assert got_rate == rate
            assert samples.dtype == (numpy.int16 if bits == 16 else numpy.uint8)
            assert samples.tobytes() == expected, (path.name, rate, bits)


@pytest.mark.parametrize("rate,bits", [(8000, 16), (22050, 8), (11025, 16)])
def test_enhance_gives_the_tool_postfiltered_output(rate, bits, tool):
    path = SAMPLE_STREAMS[0]
    samples, _ = ruv.decode(path, rate=rate, bits=bits, enhance=True)
    assert samples.tobytes() == tool("decode", "--raw", "--enhance", "--rate", rate, "--bits", bits, "-o", "-", path)
    assert samples.tobytes() != ruv.decode(path, rate=rate, bits=bits)[0].tobytes()


def test_enhance_keeps_silent_blocks_silent_as_the_tool_does(tool, tmp_path):
    # Speech, a second of digital silence that vad codes as silent blocks, then
    # speech again: the postfilter must not ring into the silence or carry its
    # state across it.
    speech, _ = ruv.decode(SAMPLE_STREAMS[0])
    path = tmp_path / "vad.ruv"
    path.write_bytes(ruv.encode(numpy.concatenate([speech, numpy.zeros(8000, numpy.int16), speech]), 8000, vad=True))
    assert any(block.kind == "silent" for block in ruv.open_stream(path))
    for rate, bits in [(8000, 16), (11025, 8)]:
        samples, _ = ruv.decode(path, rate=rate, bits=bits, enhance=True)
        expected = tool("decode", "--raw", "--enhance", "--rate", rate, "--bits", bits, "-o", "-", path)
        assert samples.tobytes() == expected, (rate, bits)


def test_keep_silent_decodes_silent_blocks(tool):
    path = VECTORS / "mode1-speechlike.ruv"
    kept, _ = ruv.decode(path, mode=1, keep_silent=True)
    assert kept.tobytes() == tool("decode", "--raw", "--keep-silent", "--mode", 1, "-o", "-", path)
    silenced, _ = ruv.decode(path, mode=1)
    assert len(silenced) == len(kept) and silenced.tobytes() != kept.tobytes()


def test_output_arrays_are_not_copies():
    samples, _ = ruv.decode(SAMPLE_STREAMS[0])
    # The array wraps the buffer the library decoded into: owned by a capsule.
    assert not samples.flags.owndata and samples.base is not None
    assert samples.flags.c_contiguous and samples.flags.writeable


def buffer_forms(data):
    u8 = numpy.frombuffer(data, numpy.uint8)
    padded = numpy.zeros(len(data) + 8, numpy.uint8)
    padded[4:-4] = u8
    return {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "memoryview slice": memoryview(b"xx" + data)[2:],
        "array.array": array.array("B", data),
        "numpy uint8": u8,
        "numpy int8": u8.view(numpy.int8),
        "numpy contiguous view": padded[4:-4],
    }


def test_every_contiguous_byte_buffer_decodes_alike():
    data = SAMPLE_STREAMS[0].read_bytes()
    expected, _ = ruv.decode(data)
    for kind, form in buffer_forms(data).items():
        samples, _ = ruv.decode(form)
        assert numpy.array_equal(samples, expected), kind


@pytest.mark.parametrize("kind,form,error", [
    ("numpy strided view", lambda d: numpy.frombuffer(d * 2, numpy.uint8)[::2], BufferError),
    ("memoryview strided", lambda d: memoryview(d * 2)[::2], BufferError),
    ("numpy int16", lambda d: numpy.frombuffer(d[: len(d) // 2 * 2], numpy.int16), TypeError),
    ("path of no file", lambda d: "no/such/stream.ruv", FileNotFoundError),
    ("int", lambda d: 5, TypeError),
])
def test_unusable_buffers_raise(kind, form, error):
    with pytest.raises(error):
        ruv.decode(form(SAMPLE_STREAMS[0].read_bytes()))


def stream_blocks(path, mode):
    """(stream bytes, [block bytes]) from the vector manifest."""
    for name, m, lengths in VECTOR_ROWS:
        if name == path:
            data = (VECTORS / name).read_bytes()
            blocks, offset = [], 19
            for n in lengths:
                blocks.append(data[offset:offset + n])
                offset += n
            return data, blocks
    pytest.skip("no golden vectors")


def test_decoder_takes_exactly_one_block():
    data, blocks = stream_blocks("mode0-speechlike.ruv", 0)
    decoder = ruv.Decoder(0)
    cases = {
        "two blocks": (blocks[0] + blocks[1], "RuvErrNotOneBlock"),
        "block and a byte": (blocks[0] + b"\x00", "RuvErrNotOneBlock"),
        "block cut short": (blocks[0][:-1], "RuvErrNotOneBlock"),
        "header byte only": (blocks[0][:1], "RuvErrNotOneBlock"),
        "empty": (b"", "RuvErrNotOneBlock"),
        "whole stream": (data, "RuvErrStreamNotBlock"),
    }
    for kind, (buffer, name) in cases.items():
        with pytest.raises(ruv.RuvError) as caught:
            decoder.decode(buffer)
        assert caught.value.name == name, kind
    # Nothing was decoded by the refused calls: the blocks still decode as a
    # fresh decoder decodes them.
    fresh = ruv.Decoder(0)
    for block in blocks:
        assert numpy.array_equal(decoder.decode(block), fresh.decode(block))


def test_a_block_of_another_mode_is_not_one_block():
    _, blocks = stream_blocks("mode1-speechlike.ruv", 1)
    with pytest.raises(ruv.RuvError) as caught:
        ruv.Decoder(0).decode(blocks[0])  # 139 bytes: in mode 0 the block needs 195
    assert caught.value.name == "RuvErrNotOneBlock"


def header(rate=8000, version=1):
    return bytes([0xF8]) + struct.pack(">HH", rate, version) + bytes(14)


@pytest.mark.parametrize("data,name,offset", [
    (b"", "RUVFILE_ERR_NOT_A_STREAM", 0),
    (b"RIFF" + bytes(40), "RUVFILE_ERR_BLOCK_NOT_STREAM", 0),  # byte 0 reads as a block code
    (header()[:18], "RUVFILE_ERR_SHORT_HEADER", 18),
    (header(rate=16000) + b"\xf9", "RUVFILE_ERR_BAD_RATE", 1),
    (header(version=2) + b"\xf9", "RUVFILE_ERR_BAD_VERSION", 3),
    (header() + bytes(10), "RUVFILE_ERR_TRUNCATED_BLOCK", 19),
    (header() + b"\xfe\xf9", "RUVFILE_ERR_INVALID_BLOCK", 19),
])
def test_refused_streams_name_the_status_and_offset(data, name, offset):
    with pytest.raises(ruv.RuvError) as caught:
        ruv.decode(data, mode=1)
    assert (caught.value.name, caught.value.offset) == (name, offset)
    # The message names the byte for a person, as `ruv decode` does.
    assert str(caught.value).startswith(f"byte {offset}: ")


def test_bad_arguments_raise_value_errors():
    data = SAMPLE_STREAMS[0].read_bytes()
    for kwargs in ({"rate": 16000}, {"bits": 24}, {"mode": 3}):
        with pytest.raises(ValueError):
            ruv.decode(data, **kwargs)
    with pytest.raises(ValueError):
        ruv.Decoder(5)


def test_errors_pickle_with_their_name():
    import pickle
    with pytest.raises(ruv.RuvError) as caught:
        ruv.decode(b"not a stream at all, just words")
    again = pickle.loads(pickle.dumps(caught.value))
    assert (again.name, again.message, again.offset, again.status) == (
        caught.value.name, caught.value.message, caught.value.offset, caught.value.status)
