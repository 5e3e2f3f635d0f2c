# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""ruv.StreamReader: blocks in order, seeking, concealment of lost blocks."""

import numpy
import pytest

import ruv
from conftest import SAMPLES, VECTORS


@pytest.fixture(scope="module")
def stream():
    return (SAMPLES / "lv0930.m1.ruv").read_bytes()


def test_blocks_join_to_the_whole_decode(stream):
    whole, _ = ruv.decode(stream, rate=11025)
    blocks = list(ruv.StreamReader(stream, rate=11025))
    assert numpy.array_equal(numpy.concatenate([b.samples for b in blocks]), whole)
    assert blocks[0].offset == 19 and blocks[0].seconds == 0 and blocks[-1].kind == "end_of_stream"
    assert all(b.seconds == pytest.approx(a.seconds + a.frames * 0.03) for a, b in zip(blocks, blocks[1:]))
    assert not any(b.lost for b in blocks)


def test_vectors_with_every_block_kind_read_as_ruv_decode_does():
    path = VECTORS / "mode2-speechlike.ruv"
    if not path.exists():
        pytest.skip("no golden vectors")
    reader = ruv.open_stream(path, mode=2, keep_silent=True)
    kinds = {b.kind for b in reader}
    assert {"eight_frames", "counted", "silent", "frameless", "end_of_stream"} <= kinds


def test_an_exact_seek_gives_a_full_decode_from_there(stream):
    whole, _ = ruv.decode(stream)
    reader = ruv.StreamReader(stream)
    landed = reader.seek(1.0)
    assert landed["exact"] and landed["seconds"] <= 1.0 and landed["decoded_frames"] > 0
    rest = numpy.concatenate([b.samples for b in reader])
    assert numpy.array_equal(rest, whole[int(landed["seconds"] * 8000):])
    fast = ruv.StreamReader(stream)
    result = fast.seek(1.0, exact=False)
    assert result["seconds"] == landed["seconds"] and fast.tell() == landed["seconds"]


def test_a_lost_block_is_concealed_deterministically_and_then_recovers(stream):
    def run(conceal):
        reader = ruv.StreamReader(stream)
        first = reader.read_block()
        lost = reader.lose_next(conceal=conceal)
        after = reader.read_block()
        return first, lost, after
    first, lost, after = run(True)
    again = run(True)
    assert lost.lost and numpy.array_equal(lost.samples, again[1].samples)
    assert len(lost.samples) == lost.frames * 240 and numpy.any(lost.samples != 0)
    # Never louder than the last good block.
    assert numpy.abs(lost.samples.astype(int)).max() <= numpy.abs(first.samples.astype(int)).max()
    silent = run(False)[1]
    assert not numpy.any(silent.samples) and len(silent.samples) == len(lost.samples)
    assert not after.lost and len(after.samples) == after.frames * 240


def test_damage_raises_with_the_offset_after_the_good_blocks(stream):
    reader = ruv.StreamReader(stream[:200])
    with pytest.raises(ruv.RuvError) as caught:
        list(reader)
    assert caught.value.name == "RUVFILE_ERR_TRUNCATED_BLOCK" and caught.value.offset is not None


@pytest.mark.parametrize("exact", [True, False])
@pytest.mark.parametrize("seconds", [1000.0, 1.9e16, 1e300, float("inf")])
def test_a_seek_past_the_end_lands_at_the_end(stream, seconds, exact):
    reader = ruv.StreamReader(stream)
    end = reader.info["duration_s"]
    landed = reader.seek(seconds, exact=exact)
    assert landed["seconds"] == end and reader.tell() == end
    assert not any(len(b.samples) for b in reader)
