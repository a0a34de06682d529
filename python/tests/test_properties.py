"""Properties over many inputs (Hypothesis): the package's durations are the C library's for
random states and key sequences, every format reads back through the tool's readers, refused
binaries raise and only those, and remotes in threads answer as one at a time."""

from __future__ import annotations

import math
import threading
from array import array
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import List, Optional, Tuple

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tolvane
from tolvane import formats
from conftest import AC_SAMPLES, COMMAND_SAMPLES, SAMPLES

ac_states = st.builds(
    tolvane.AcState,
    power=st.booleans(),
    mode=st.sampled_from(tolvane.MODES),
    temp=st.integers(16, 30),
    fan=st.sampled_from(tolvane.FANS),
)
# Every air-conditioner key code, the wind-direction keys more often so that stepping is tried.
ac_keys = st.one_of(st.integers(0, 13), st.sampled_from([10, 11, 11]))
ac_presses = st.lists(st.tuples(ac_keys, ac_states), min_size=1, max_size=8)

BUILT = ["ac_limited.bin", "ac_two_positions.bin", "ac_no_swing.bin"]


def package_presses(data: bytes, category: int, sub_cate: int, presses):
    """What the package gives for the presses in one Remote ([] for a press that yields none),
    and the presses it made with the states it sent: a state the binary refuses is not pressed,
    and a default the mode bans is sent as the value it allows. None when the binary is refused."""
    try:
        remote = tolvane.Remote.open(data, category=category, sub_cate=sub_cate)
    except tolvane.BinaryRefused:
        return None
    out = []
    made = []
    with remote:
        for key, state in presses:
            try:
                signal = remote.press(key, state)
                out.append(list(signal.durations))
                made.append((key, signal.state))
            except tolvane.DecodeFailed:
                out.append([])
                made.append((key, remote._planned(key, state)[2]))
            except tolvane.InvalidArgument as e:
                assert any(w in str(e) for w in ("allows", "fixed", "does not support")), e
    return out, made


def c_state(state: Optional[tolvane.AcState]):
    return None if state is None else (state.power, state.mode, state.temp, state.fan)


@pytest.mark.parametrize("name", AC_SAMPLES + BUILT)
@given(presses=ac_presses)
def test_ac_durations_are_the_c_librarys(clib, ac_binaries, name, presses):
    data = ac_binaries[name].read_bytes()
    ours, made = package_presses(data, 1, 1, presses)
    assert ours == clib.presses(data, 1, 1, [(k, c_state(s)) for k, s in made])


@pytest.mark.parametrize("name", COMMAND_SAMPLES + ["box_lsb.bin"])
@given(keys=st.lists(st.integers(0, 23), min_size=1, max_size=10))
def test_command_durations_are_the_c_librarys(clib, command_binaries, name, keys):
    data = command_binaries[name].read_bytes()
    _, sub = formats.guess_kind(data)
    ours = package_presses(data, 2, sub, [(k, None) for k in keys])
    assert ours == (clib.presses(data, 2, sub, [(k, None) for k in keys]), [(k, None) for k in keys])


@settings(max_examples=150)
@given(
    base=st.sampled_from(AC_SAMPLES + COMMAND_SAMPLES),
    edits=st.lists(st.tuples(st.integers(0, 4000), st.integers(0, 255)), max_size=6),
    cut=st.integers(0, 4000),
    category=st.integers(1, 14),
    sub_cate=st.integers(1, 2),
)
def test_damaged_binaries_raise_exactly_when_the_c_library_refuses(clib, base, edits, cut, category, sub_cate):
    """A damaged binary either opens and presses as in C, or raises BinaryRefused as C refuses."""
    data = bytearray((SAMPLES / base).read_bytes())
    for at, value in edits:
        if at < len(data):
            data[at] = value
    data = bytes(data[:cut])
    presses = [(k, tolvane.AcState() if category == 1 else None) for k in (0, 1, 11)]
    ours = package_presses(data, category, sub_cate, presses)
    if ours is None:
        assert clib.presses(data, category, sub_cate, []) is None
    else:
        durations, made = ours
        assert durations == clib.presses(data, category, sub_cate, [(k, c_state(s)) for k, s in made])


@given(data=st.binary(max_size=300), category=st.integers(1, 14), sub_cate=st.integers(1, 2))
def test_random_bytes_raise_or_open(clib, data, category, sub_cate):
    verdict = clib.presses(data, category, sub_cate, [])
    try:
        tolvane.Remote.open(data, category=category, sub_cate=sub_cate).close()
        assert verdict is not None
    except tolvane.BinaryRefused as e:
        assert verdict is None and isinstance(e.diagnostics, str)


# ---- Formats read back through the tool's readers ----

durations_lists = st.lists(st.integers(1, 65535), min_size=1, max_size=300)
carriers = st.integers(tolvane._tolvane.CARRIER_MIN_HZ, tolvane._tolvane.CARRIER_MAX_HZ)
units = st.sampled_from([1.0, 0.5, 2.0, 0.001, 10.0, 26.3])


def rounded(x: float) -> int:
    """Nearest integer, halves away from zero, as the writers round."""
    f = math.floor(x)
    return f + 1 if x - f >= 0.5 else f


def signal_of(durations: List[int]) -> tolvane.Signal:
    return tolvane.Signal(4, "key_4", array("H", durations), None, "bench")


@given(durations=durations_lists)
def test_raw_and_json_read_back_exactly(durations):
    s = signal_of(durations)
    assert formats.read_raw(s.to_raw()) == s.durations
    assert formats.read_json(s.to_json()) == [s.durations]
    assert formats.read_json(tolvane.signals_to_json([s, s])) == [s.durations, s.durations]


@given(durations=durations_lists, carrier=carriers, unit=units)
def test_pronto_reads_back_in_carrier_periods(durations, carrier, unit):
    s = signal_of(durations)
    periods = [rounded(d * unit * carrier / 1e6) for d in durations]
    if any(p > 65535 for p in periods):
        with pytest.raises(tolvane.FormatError):
            s.to_pronto(carrier=carrier, unit_us=unit)
        return
    code = formats.read_pronto(s.to_pronto(carrier=carrier, unit_us=unit))
    expected = [max(p, 1) for p in periods]
    if len(expected) % 2:
        expected.append(max(rounded(100000 * carrier / 1e6), 1))  # the closing gap
    assert list(code.once) == expected and len(code.repeat) == 0
    assert code.frequency_word == formats.pronto_frequency_word(carrier)


@given(durations=durations_lists, unit=units)
def test_broadlink_reads_back_in_ticks(durations, unit):
    s = signal_of(durations)
    ticks = [max(rounded(d * unit * 8192.0 / 269000.0), 1) for d in durations]
    if any(t > 65535 for t in ticks):
        with pytest.raises(tolvane.FormatError):
            s.to_broadlink(unit_us=unit)
        return
    packet = formats.read_broadlink(s.to_broadlink(unit_us=unit))
    assert list(packet.ticks) == ticks and packet.repeat == 0
    assert (packet.size + 4) % 16 == 0
    # Back to time: within half a tick of the microseconds.
    for d, t in zip(durations, packet.ticks):
        assert abs(formats.broadlink_ticks_to_us(t) - d * unit) <= 269000.0 / 8192.0 / 2 + 1e-6 or t == 1


@given(presses=st.lists(durations_lists, min_size=1, max_size=4), carrier=carriers, unit=units)
def test_lirc_reads_back_in_microseconds(presses, carrier, unit):
    signals = [signal_of(d) for d in presses]
    remote = formats.read_lirc(tolvane.signals_to_lirc(signals, carrier=carrier, unit_us=unit, name="my remote"))
    assert remote.name == "my_remote" and remote.frequency == carrier
    assert [c.name for c in remote.codes] == ["key_4"] + [f"key_4_{n}" for n in range(2, len(presses) + 1)]
    for code, d in zip(remote.codes, presses):
        us = [rounded(x * unit) for x in d]
        if len(us) % 2 == 0:
            assert remote.gap >= us[-1]  # the dropped last space is within the gap
            us.pop()
        assert list(code.durations_us) == us


def test_every_sample_press_reads_back_in_every_format():
    for name in AC_SAMPLES + COMMAND_SAMPLES:
        with tolvane.Remote.open(SAMPLES / name) as r:
            s = r.press(0) if not r.is_ac else r.press("power", tolvane.AcState(mode="heat", temp=26))
        assert formats.read_raw(s.to_raw()) == s.durations
        assert formats.read_json(s.to_json()) == [s.durations]
        assert len(formats.read_pronto(s.to_pronto()).once) in (len(s), len(s) + 1)
        assert len(formats.read_broadlink(s.to_broadlink()).ticks) == len(s)
        assert formats.read_lirc(s.to_lirc()).codes[0].name == s.key_name


@pytest.mark.parametrize(
    "reader,text",
    [
        (formats.read_raw, "9000,4500"),
        (formats.read_json, '{"durations": [1, 2], "count": 3}'),
        (formats.read_pronto, "0000 006D 0001 0000 0010"),
        (formats.read_broadlink, "JgA="),
        (formats.read_lirc, "begin remote\nend remote\n"),
    ],
)
def test_readers_refuse_what_is_not_their_format(reader, text):
    with pytest.raises(tolvane.FormatError):
        reader(text)


# ---- Threads ----


def run_script(path: Path, script: List[Tuple[int, Optional[tolvane.AcState]]]) -> List[array]:
    with tolvane.Remote.open(path) as r:
        return [r.press(k, s).durations for k, s in script]


def scripts() -> List[Tuple[Path, List[Tuple[int, Optional[tolvane.AcState]]]]]:
    jobs = []
    states = [tolvane.AcState(mode=m, temp=t, fan=f) for m, t, f in
              [("cool", 18, "low"), ("heat", 27, "high"), ("heat", 24, "medium"), ("cool", 30, "auto")]]
    for i in range(24):
        name = (AC_SAMPLES + COMMAND_SAMPLES)[i % 4]
        if name in AC_SAMPLES:
            keys = [0, 11, 11, 9, 10, 11, 1, 11][i % 3:]
            jobs.append((SAMPLES / name, [(k, states[(i + j) % 4]) for j, k in enumerate(keys)]))
        else:
            jobs.append((SAMPLES / name, [((i + j) % 5, None) for j in range(8)]))
    return jobs


def test_many_remotes_in_many_threads_answer_as_one_at_a_time():
    jobs = scripts()
    alone = [run_script(p, s) for p, s in jobs]
    for _ in range(5):
        with ThreadPoolExecutor(max_workers=8) as pool:
            together = list(pool.map(lambda job: run_script(*job), jobs))
        assert together == alone


def test_one_remote_shared_by_threads_takes_turns():
    """Presses from several threads on one Remote never mix: each is a whole, valid frame."""
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        expected = {(m, t): list(ac.press("power", tolvane.AcState(mode=m, temp=t)).durations)
                    for m in ("cool", "heat") for t in (16, 23, 30)}
        errors: List[str] = []

        def worker(seed: int) -> None:
            for i in range(200):
                m, t = list(expected)[(seed + i) % len(expected)]
                if list(ac.press("power", tolvane.AcState(mode=m, temp=t)).durations) != expected[(m, t)]:
                    errors.append(f"{m} {t}")

        threads = [threading.Thread(target=worker, args=(n,)) for n in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert errors == []


def test_short_work_keeps_the_interpreter_lock_and_long_work_releases_it():
    """A recognition or a batch of presses keeps the lock when the work its context has learned
    to expect is short (a hand-off of the lock costs more), and releases it for long work."""
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        ctx = ac._ctx
        capture = list(ac.press(0).durations)
        for _ in range(30):  # the first calls teach the context what a recognition costs
            ac.recognize(capture)
            ac.press_many([0, 1])
        assert 0 < ctx.expected_recognition_ns(len(capture)) < tolvane._tolvane.unlock_threshold_ns()
        before = ctx.unlocked_calls
        for _ in range(100):
            ac.recognize(capture)
            ac.recognize_many([capture, capture])
            ac.press_many([0, 1, 2])
        assert ctx.unlocked_calls == before
        # 400 captures of 211 durations, and 20,000 presses: work of milliseconds.
        assert ac.recognize_many([capture] * 400) == [ac.recognize(capture)] * 400
        assert ctx.unlocked_calls == before + 1
        assert len(ac.press_many([0] * 20000)) == 20000
        assert ctx.unlocked_calls == before + 2
        # What a call expects grows with its work.
        assert ctx.expected_recognition_ns(10 * len(capture)) > ctx.expected_recognition_ns(len(capture))


@pytest.mark.parametrize("name", AC_SAMPLES + COMMAND_SAMPLES)
def test_calls_answer_the_same_with_the_lock_kept_or_released(name):
    module = tolvane._tolvane
    keys = [0, 1, 2, 11, 11] if name in AC_SAMPLES else [0, 1, 1, 2]
    with tolvane.Remote.open(SAMPLES / name) as r:
        captures = [s.durations for s in r.press_many(keys)] + [[9000, 4500, 560], []]
    answers = []
    for threshold in (0, 1 << 62):  # every call releases, no call does
        previous = module.set_unlock_threshold_ns(threshold)
        try:
            with tolvane.Remote.open(SAMPLES / name) as r:
                answers.append(([r.recognize(c) for c in captures], r.recognize_many(captures),
                                [s.durations for s in r.press_many(keys * 3)], r._ctx.unlocked_calls))
        finally:
            module.set_unlock_threshold_ns(previous)
    released, kept = answers
    assert released[:3] == kept[:3]
    assert released[3] == len(captures) + 2 and kept[3] == 0
