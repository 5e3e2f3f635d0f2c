# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""ruv.info gives what ``ruv info --json`` prints: on the samples, and on
streams damaged, untagged, mistagged or not streams at all."""

import json

import pytest

import ruv
from conftest import SAMPLE_STREAMS


def tool_info(tool, *args):
    return json.loads(tool("info", "--json", *args, check=False))


@pytest.mark.parametrize("path", SAMPLE_STREAMS, ids=lambda p: p.name)
def test_samples_match_the_tool(tool, path):
    assert ruv.info(str(path)) == tool_info(tool, path)
    assert ruv.info(path, blocks=True) == tool_info(tool, "--blocks", path)
    assert ruv.info(str(path), mode=2) == tool_info(tool, "--mode", 2, path)
    # A buffer reads as the file does; only its name differs.
    from_bytes = ruv.info(memoryview(path.read_bytes()))
    assert from_bytes.pop("file") == "<bytes>"
    expected = tool_info(tool, path)
    del expected["file"]
    assert from_bytes == expected


def damaged(data):
    """The sample turned into the streams that info must describe, not refuse."""
    untagged = bytearray(data)
    untagged[5:19] = bytes(14)
    mistagged = bytearray(data)
    mistagged[8] = (mistagged[8] + 1) % 3
    invalid = bytearray(data)
    invalid[19 + len(data) // 3] = 0xFD
    bad_rate = bytearray(data)
    bad_rate[1] = 0x40
    return {
        "untagged": bytes(untagged),
        "cut": data[: len(data) * 2 // 3],
        "untagged-cut": bytes(untagged[: len(data) * 2 // 3]),
        "mistagged": bytes(mistagged),
        "invalid": bytes(invalid),
        "trailing": data + b"\x01\x02\x03",
        "no-end": data[:-1],
        "bad-rate": bytes(bad_rate),
        "short": data[:10],
        "not-a-stream": b"not a ruv stream",
        "empty": b"",
    }


@pytest.mark.parametrize("sample", ["lv0880.m1.ruv", "generated.ruv", "front_center.m2.ruv"])
def test_damaged_streams_match_the_tool(tool, tmp_path, sample):
    data = next(p for p in SAMPLE_STREAMS if p.name == sample).read_bytes()
    for name, bytes_ in damaged(data).items():
        path = tmp_path / f"{name}.ruv"
        path.write_bytes(bytes_)
        mine = ruv.info(str(path), blocks=True)
        assert mine == tool_info(tool, "--blocks", path), name
        assert ("error" in mine) == (name in ("untagged-cut", "bad-rate", "short", "not-a-stream", "empty")), name
    assert "mode_hint" in ruv.info(str(tmp_path / "mistagged.ruv"))


def test_a_bad_mode_is_refused():
    with pytest.raises(ValueError):
        ruv.info(b"", mode=3)
