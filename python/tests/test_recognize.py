"""Remote.recognize gives the answer of `tolvane recognize`, finds back what was pressed through
a receiver's distortion, and leaves the remote's state as it was."""

from __future__ import annotations

import json
from array import array
import random
from typing import List

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tolvane
from conftest import SAMPLES, run_tool


def received(durations, excess: int, seed: int) -> List[int]:
    """As a receiver gives it: marks longer and spaces shorter by one amount, some jitter, and
    the long silence after the press."""
    rng = random.Random(seed)
    out = []
    for i, d in enumerate(durations):
        v = d + excess if i % 2 == 0 else d - excess
        out.append(max(1, v + rng.randint(-30, 30)))
    if len(out) % 2 == 1:
        out.append(150000)
    return out


def tool_answer(tool, path, capture: List[int]):
    r = run_tool(tool, "recognize", str(path), "--durations", ",".join(map(str, capture)),
                 "--json", check=False)
    if r.returncode != 0:
        return None
    (result,) = json.loads(r.stdout)["results"]
    del result["file"]
    return result


@settings(max_examples=25)
@given(
    name=st.sampled_from(["ac_sample.bin", "ac_bitfield.bin"]),
    key=st.sampled_from(["power", "mode", "temp-up", "fan", "swing", "wind-fix"]),
    state=st.builds(tolvane.AcState, mode=st.sampled_from(["cool", "heat"]),
                    temp=st.integers(16, 30), fan=st.sampled_from(tolvane.FANS)),
    excess=st.integers(0, 150),
    seed=st.integers(0, 1000),
)
def test_air_conditioner_presses_are_recognised_as_the_tool_does(tool, name, key, state, excess, seed):
    path = SAMPLES / name
    with tolvane.Remote.open(path) as ac:
        capture = received(ac.press(key, state).durations, excess, seed)
        r = ac.recognize(capture)
    assert r and r.result == "match"
    assert r.to_dict() == tool_answer(tool, path, capture)
    press = r.matches[0]
    assert tolvane.AC_KEYS[key] in press.keys
    if press.state.mode is not None:
        assert press.state.mode == state.mode
    if press.state.temp is not None:
        assert press.state.temp == state.temp


@pytest.mark.parametrize("name", ["tv_sub1.bin", "box_sub2.bin"])
def test_every_key_of_a_command_remote_is_recognised(tool, name):
    path = SAMPLES / name
    with tolvane.Remote.open(path) as remote:
        for key in range(remote.key_count):
            with tolvane.Remote.open(path) as fresh:
                capture = received(fresh.press(key).durations, 60, key)
            r = remote.recognize(capture)
            assert key in r.matches[0].keys
            assert r.to_dict() == tool_answer(tool, path, capture), key


def test_a_held_button_is_one_press_of_several_copies(tool):
    path = SAMPLES / "tv_sub1.bin"
    with tolvane.Remote.open(path) as remote:
        frame = list(remote.press(3).durations)
        if len(frame) % 2 == 0:
            frame.pop()
        capture = frame + [40000] + frame + [40000] + frame
        r = remote.recognize(capture)
    assert r and [(m.keys, m.copies) for m in r.matches] == [((3,), 3)]
    assert r.to_dict() == tool_answer(tool, path, capture)


def test_recognition_leaves_the_wind_direction_and_toggle_as_they_were():
    for name, key in (("ac_sample.bin", "wind-fix"), ("box_sub2.bin", 1)):
        with tolvane.Remote.open(SAMPLES / name) as a, tolvane.Remote.open(SAMPLES / name) as b:
            first = a.press(key).durations
            assert b.press(key).durations == first
            a.recognize(first)
            assert a.press(key).durations == b.press(key).durations


def test_what_is_not_a_press_is_no_match(tool):
    path = SAMPLES / "ac_sample.bin"
    with tolvane.Remote.open(path) as ac:
        other = tolvane.Remote.open(SAMPLES / "tv_sub1.bin").press(1).durations
        for capture in ([1, 2, 3], list(other), list(ac.press("power").durations[:40])):
            r = ac.recognize(capture)
            assert not r and r.matches == ()
            assert tool_answer(tool, path, capture) is None
        assert ac.recognize(list(ac.press("power").durations[:40])).result == "cut"
        with pytest.raises(ValueError, match="duration -1"):
            ac.recognize([-1, 5])
        with pytest.raises(TypeError):
            ac.recognize([1.5])


def test_recognize_many_answers_as_recognize_one_capture_at_a_time():
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        warm = ac.press("power", tolvane.AcState(mode="heat", temp=27))
        captures = [warm, list(warm.durations), tuple(warm.durations[:40]), [1, 2, 3], []]
        assert ac.recognize_many(captures) == [ac.recognize(c) for c in captures]
        assert ac.recognize_many(iter(captures[:2]), aeps=50, eps=10) == \
            [ac.recognize(c, aeps=50, eps=10) for c in captures[:2]]
        assert ac.recognize_many([]) == []
        with pytest.raises(ValueError, match="duration -1"):
            ac.recognize_many([[1, 2], [-1, 5]])
        with pytest.raises(TypeError, match="not bool"):
            ac.recognize_many([[1, True]])
    with pytest.raises(tolvane.TolvaneError, match="the remote is closed"):
        ac.recognize_many([[1, 2]])


def test_buffers_of_integers_are_read_in_place_as_their_values():
    """Any buffer of integers recognises as the list of its values: array('I') and array('H')
    read in place, other widths, signed types, byte strings, a memoryview cast from bytes at an
    odd offset, a strided view; a value out of range is named, a buffer of floats refused."""
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        durations = list(ac.press("power", tolvane.AcState(mode="heat", temp=27)).durations)
        capture = received(durations, 40, 3)
        expected = ac.recognize(capture)
        assert expected
        packed = array("I", capture).tobytes()
        odd = memoryview(b"\0" + packed)[1:].cast("B").cast("I")  # unaligned storage
        strided = array("I", [v for d in capture for v in (d, 7)])
        same = [
            array("I", capture), array("L", capture), array("Q", capture), array("i", capture),
            array("q", capture), memoryview(array("I", capture)), memoryview(packed).cast("I"), odd,
            memoryview(strided)[::2], tuple(capture),
        ]
        for captured in same:
            assert ac.recognize(captured) == expected, captured
        assert ac.recognize_many(same) == [expected] * len(same)
        assert ac.recognize(iter(capture)) == expected
        short = [min(d, 0xFFFF) for d in capture]
        assert ac.recognize(array("H", short)) == ac.recognize(short)
        assert ac.recognize(bytes([200, 100, 50])) == ac.recognize([200, 100, 50])
        assert ac.recognize(array("b", [100, 50, 7])) == ac.recognize([100, 50, 7])
        assert ac.recognize(array("I")) == ac.recognize([])
        for bad, error, text in [
            (array("i", [5, -1]), ValueError, "duration -1"),
            (array("b", [5, -128]), ValueError, "duration -128"),
            (array("h", [5, -2]), ValueError, "duration -2"),
            (array("q", [5, 1 << 32]), ValueError, "duration 4294967296"),
            (array("Q", [1 << 40]), ValueError, "duration 1099511627776"),
            (array("d", [5.0]), TypeError, "not float"),
        ]:
            with pytest.raises(error, match=text):
                ac.recognize(bad)
            with pytest.raises(error, match=text):
                ac.recognize_many([capture, bad])
