"""Remote, AcState and Signal as a user meets them: opening, closing, keys, states, refusals and
their diagnostics, and what the errors say."""

from __future__ import annotations

import dataclasses
import os
from array import array

import pytest

import tolvane
from conftest import SAMPLES, run_tool


def test_open_by_path_bytes_and_pathlike_give_the_same_remote():
    path = SAMPLES / "ac_sample.bin"
    data = path.read_bytes()
    signals = []
    for source in (str(path), path, data, bytearray(data), memoryview(data)):
        with tolvane.Remote.open(source) as ac:
            assert (ac.category, ac.sub_cate, ac.is_ac, ac.key_count) == (1, 1, True, 14)
            signals.append(ac.press("power").durations)
    assert all(s == signals[0] for s in signals)
    assert isinstance(signals[0], array) and signals[0].typecode == "H"


@pytest.mark.parametrize(
    "name,category,sub_cate",
    [("ac_sample.bin", 1, 1), ("ac_bitfield.bin", 1, 1), ("tv_sub1.bin", 2, 1), ("box_sub2.bin", 2, 2)],
)
def test_the_kind_is_guessed_as_the_tool_guesses_it(name, category, sub_cate):
    with tolvane.Remote.open(SAMPLES / name) as r:
        assert (r.category, r.sub_cate) == (category, sub_cate)
        assert r.name == name[:-4] and r.path == str(SAMPLES / name)
    # A given category is used as it is: a TV binary opened as a set-top box (category 3).
    with tolvane.Remote.open(SAMPLES / "tv_sub1.bin", category=3) as r:
        assert (r.category, r.sub_cate) == (3, 1)


def test_closing_frees_the_context_and_later_calls_raise():
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        assert not ac.closed
    assert ac.closed and "closed" in repr(ac)
    ac.close()  # again: nothing happens
    with pytest.raises(tolvane.TolvaneError, match="the remote is closed"):
        ac.press("power")
    with pytest.raises(tolvane.TolvaneError, match="the remote is closed"):
        ac.capabilities()


def truncations(data: bytes):
    """Cuts of a binary that the decoder must refuse or read within bounds."""
    return [data[:n] for n in (0, 1, 20, 58, 59, 70, len(data) // 2, len(data) - 1)]


@pytest.mark.parametrize("name,category,sub_cate", [("ac_sample.bin", 1, 1), ("tv_sub1.bin", 2, 1)])
def test_refused_binaries_raise_with_the_decoders_diagnostics(clib, capfd, name, category, sub_cate):
    refused = 0
    for cut in truncations((SAMPLES / name).read_bytes()):
        c_verdict = clib.presses(cut, category, sub_cate, [])
        try:
            tolvane.Remote.open(cut, category=category, sub_cate=sub_cate).close()
            assert c_verdict is not None, len(cut)
        except tolvane.BinaryRefused as e:
            assert c_verdict is None, len(cut)
            assert e.diagnostics and e.diagnostics.strip("\n") in str(e)
            assert f"category {category}, sub-category {sub_cate}" in str(e)
            refused += 1
    assert refused >= 4
    # The diagnostics went into the exceptions only: nothing on standard output or error.
    assert capfd.readouterr() == ("", "")


def test_an_air_conditioner_binary_cut_short_says_which_tag():
    data = (SAMPLES / "ac_sample.bin").read_bytes()[:70]
    with pytest.raises(tolvane.BinaryRefused, match=r"out of bounds"):
        tolvane.Remote.open(data, category=1)


@pytest.mark.parametrize(
    "kwargs,error,message",
    [
        ({"mode": "cold"}, ValueError, "mode 'cold' is not one of cool, heat, auto, fan, dry"),
        ({"fan": "turbo"}, ValueError, "fan 'turbo' is not one of auto, low, medium, high"),
        ({"temp": 31}, ValueError, "temp 31 is outside 16 to 30 degrees"),
        ({"temp": 15}, ValueError, "temp 15 is outside 16 to 30 degrees"),
        ({"temp": 24.5}, TypeError, "temp must be an int"),
        ({"temp": True}, TypeError, "temp must be an int"),
        ({"power": "on"}, TypeError, "power must be True"),
        ({"mode": 1}, TypeError, "mode must be a str"),
        ({"swing": True}, ValueError, "the wind direction follows the keys"),
    ],
)
def test_ac_states_are_validated_with_clear_errors(kwargs, error, message):
    with pytest.raises(error, match=message):
        tolvane.AcState(**kwargs)


def test_ac_state_defaults_and_replace():
    s = tolvane.AcState()
    assert (s.power, s.mode, s.temp, s.fan) == (True, "cool", 24, "auto")
    warm = dataclasses.replace(s, mode="heat", temp=26)
    assert (warm.mode, warm.temp) == ("heat", 26)
    with pytest.raises(ValueError):
        dataclasses.replace(s, temp=40)


@pytest.mark.parametrize(
    "name,key,state,error,message",
    [
        ("ac_sample.bin", "turbo", None, ValueError,
         "key 'turbo' is not one of power|mode|temp-up|temp-down|fan|swing|wind-fix"),
        ("ac_sample.bin", 14, None, ValueError, "key 14: category 1 has the key codes 0 to 13"),
        ("ac_sample.bin", -1, None, ValueError, "key -1"),
        ("ac_sample.bin", 1.0, None, TypeError, "key must be a key code"),
        ("ac_sample.bin", True, None, TypeError, "key must be a key code"),
        ("ac_sample.bin", "power", {"mode": "heat"}, TypeError, "state must be an AcState"),
        ("tv_sub1.bin", "turbo", None, ValueError, "is not a name of the card nor a key code 0 to 23"),
        ("tv_sub1.bin", 1, tolvane.AcState(), ValueError, "state is for air conditioners"),
    ],
)
def test_keys_and_states_that_do_not_fit_the_remote(name, key, state, error, message):
    with tolvane.Remote.open(SAMPLES / name) as r:
        with pytest.raises(error, match=message):
            r.press(key, state)


@pytest.mark.parametrize(
    "kwargs,error,message",
    [
        ({"category": 0}, ValueError, "category 0 is outside 1 to 14"),
        ({"category": 15}, ValueError, "category 15 is outside 1 to 14"),
        ({"category": 2, "sub_cate": 3}, ValueError, "sub_cate 3 is outside 1 to 2"),
        ({"category": "1"}, TypeError, "category must be an int"),
    ],
)
def test_categories_out_of_range_are_refused_before_the_decoder(kwargs, error, message):
    with pytest.raises(error, match=message):
        tolvane.Remote.open(SAMPLES / "tv_sub1.bin", **kwargs)


def test_sources_the_decoder_cannot_take(tool, tmp_path):
    with pytest.raises(tolvane.InvalidArgument, match="cannot tell the kind of binary"):
        tolvane.Remote.open(b"\x00" * 100)
    # What is not a binary is told as the tool tells it, the options named as arguments.
    for name, data in [("junk.bin", b"\x00" * 100), ("empty.bin", b""),
                       ("desc.bin", (SAMPLES / "ac_sample.json").read_bytes())]:
        path = tmp_path / name
        path.write_bytes(data)
        with pytest.raises(tolvane.InvalidArgument) as refused:
            tolvane.Remote.open(path)
        said = run_tool(tool, "caps", str(path), check=False).stderr
        assert said.replace("--category", "category=").replace("--sub-cate", "sub_cate=") == \
            f"tolvane: {refused.value}\n", name
    with pytest.raises(tolvane.InvalidArgument, match="at most 65535 bytes"):
        tolvane.Remote.open(b"\x1d" + b"\x00" * 70000, category=1)
    with pytest.raises(FileNotFoundError):
        tolvane.Remote.open(SAMPLES / "no_such.bin")
    with pytest.raises(TypeError, match="a path or bytes"):
        tolvane.Remote.open(42)


def test_a_press_the_binary_does_not_allow_raises_with_diagnostics():
    # The sample's fan mode fixes the temperature: the temperature keys yield nothing there.
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        with pytest.raises(tolvane.DecodeFailed, match="key temp-up yields no durations") as e:
            ac.press("temp-up", tolvane.AcState(mode="fan"))
        assert "key_code = 2" in e.value.diagnostics
        assert "AC parse done" not in e.value.diagnostics  # this press's messages alone
        # The remote goes on working after a failed press.
        assert len(ac.press("power", tolvane.AcState(mode="fan"))) > 0


def test_the_wind_direction_follows_the_keys():
    """swing selects entry 0; wind-fix steps 1, 2, 3, 1, ...; other keys resend the last one."""
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        swinging = ac.press("power").durations
        fixed = [ac.press("wind-fix").durations for _ in range(4)]
        after_fix = ac.press("power").durations
        ac.press("swing")
        after_swing = ac.press("power").durations
        next_fix = ac.press("wind-fix").durations
    assert fixed[0] != fixed[1] != fixed[2] and fixed[3] == fixed[0]
    assert after_fix != swinging and after_swing == swinging
    assert next_fix == fixed[1]  # stepping goes on from the last fixed position


def test_signal_fields_and_help():
    state = tolvane.AcState(mode="heat", temp=26)
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        s = ac.press("power", state)
    assert (s.key, s.key_name, s.state, s.remote_name) == (0, "power", state, "ac_sample")
    assert len(s) == len(s.durations) == 211
    assert s.durations[:2] == array("H", [9000, 4500])
    assert repr(s).startswith("Signal(key=0, key_name='power', durations=[9000, 4500, 560, 1690, ...] (211)")
    for thing in (tolvane.Remote.open, tolvane.Remote.press, tolvane.Signal.to_pronto,
                  tolvane.AcState, tolvane.Remote.capabilities):
        assert thing.__doc__ and len(thing.__doc__) > 40
    import pydoc

    page = pydoc.render_doc(tolvane.Remote, renderer=pydoc.plaintext)
    assert "Decodes one key press into a Signal" in page  # what help(tolvane.Remote) shows
    assert "key: a key code, or for air conditioners a name" in page


def test_the_stub_names_what_the_module_has():
    import ast

    import tolvane._tolvane as module

    stub = os.path.join(os.path.dirname(tolvane.__file__), "_tolvane.pyi")
    tree = ast.parse(open(stub).read())
    stubbed = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    stubbed |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    public = {n for n in dir(module) if not n.startswith("_")}
    assert stubbed == public


def test_the_remote_card_gives_kind_carrier_and_key_names(tmp_path):
    """FILE.json beside FILE is read as the tool reads it; card=False reads none."""
    data = (SAMPLES / "box_sub2.bin").read_bytes()
    with tolvane.Remote.open(SAMPLES / "box_sub2.bin") as box:
        assert box.card.carrier_hz == 36000 and box.card.keys[4] == "ok"
        s = box.press("ok")
        assert (s.key, s.key_name, s.carrier_hz) == (4, "ok", 36000)
        assert box.press(4).key_name == "ok"
    assert "0000 0073 " in s.to_pronto() and "0000 006D " in s.to_pronto(carrier=38000)
    with tolvane.Remote.open(SAMPLES / "box_sub2.bin", card=False) as bare:
        assert bare.card is None and bare.press(4).key_name == "key_4"
        with pytest.raises(ValueError, match="names come from the remote card"):
            bare.press("ok")
    # A card of one's own, by path, gives the kind of bytes that cannot be told.
    (tmp_path / "odd.bin").write_bytes(data)
    card = tmp_path / "odd.bin.json"
    card.write_text('{"category": 5, "sub_cate": 2, "keys": {"3": "eject"}}')
    with tolvane.Remote.open(tmp_path / "odd.bin") as odd:
        assert (odd.category, odd.sub_cate) == (5, 2) and odd.press("eject").key == 3
    card.write_text('{"carrier": 38000}')
    with pytest.raises(tolvane.CardError, match='odd.bin.json: a remote card has no member "carrier"'):
        tolvane.Remote.open(tmp_path / "odd.bin")
    with tolvane.Remote.open(data, card=SAMPLES / "box_sub2.bin.json") as from_bytes:
        assert from_bytes.press("ok").carrier_hz == 36000


@pytest.mark.parametrize(
    "name,script",
    [
        ("ac_sample.bin", ["power", ("wind-fix", tolvane.AcState(mode="heat", temp=26)), 11, 11,
                           ("swing", None), (0, tolvane.AcState(fan="high"))]),
        ("tv_sub1.bin", [0, 5, (5, None), 23, 1]),
        ("box_sub2.bin", ["ok", 4, 0]),
    ],
)
def test_press_many_presses_as_press_does_one_after_another(name, script):
    with tolvane.Remote.open(SAMPLES / name) as one, tolvane.Remote.open(SAMPLES / name) as batch:
        alone = [one.press(*(item if isinstance(item, tuple) else (item,))) for item in script]
        together = batch.press_many(script)
        assert together == alone
        # The wind-direction position and toggles carry on from the batch.
        assert batch.press(script[0] if not isinstance(script[0], tuple) else script[0][0]) == \
            one.press(script[0] if not isinstance(script[0], tuple) else script[0][0])
    assert all(isinstance(s.durations, array) and s.durations.typecode == "H" for s in together)


def test_press_many_checks_every_press_before_the_first_and_stops_at_a_failure():
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        with pytest.raises(ValueError, match="key 'turbo'"):
            ac.press_many(["power", "turbo"])
        with pytest.raises(tolvane.DecodeFailed, match="key temp-up yields no durations") as e:
            ac.press_many(["power", ("temp-up", tolvane.AcState(mode="fan", fan="low"))])
        assert "key_code = 2" in e.value.diagnostics
        assert ac.press_many([]) == []
    with pytest.raises(tolvane.TolvaneError, match="the remote is closed"):
        ac.press_many(["power"])


def test_a_key_pressed_before_is_still_checked_by_its_type():
    """The remembered keys of the short way of press() do not let 1.0 or True pass as 1."""
    with tolvane.Remote.open(SAMPLES / "tv_sub1.bin") as tv:
        first = tv.press(1)
        assert tv.press(1) == first
        for bad in (1.0, True):
            with pytest.raises(TypeError, match="key must be a key code"):
                tv.press(bad)
        with pytest.raises(ValueError, match="state is for air conditioners"):
            tv.press(1, tolvane.AcState())
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        ac.press("power")
        with pytest.raises(TypeError, match="state must be an AcState"):
            ac.press("power", {"mode": "heat"})
        assert ac.press("power", tolvane.AcState(mode="heat")).state == tolvane.AcState(mode="heat")


@pytest.mark.parametrize(
    "name,state,message",
    [
        ("ac_sample.bin", tolvane.AcState(mode="dry", temp=16), "temp 16: mode dry allows 18 to 30 degrees"),
        ("ac_sample.bin", tolvane.AcState(mode="fan", fan="auto"),
         "fan auto: mode fan allows the fan speeds low, medium and high"),
        ("ac_sample.bin", tolvane.AcState(mode="auto", temp=26),
         "temp 26: mode auto has a fixed temperature, which the binary sends itself; leave temp out"),
        ("ac_sample.bin", tolvane.AcState(mode="dry", fan="high"),
         "fan high: mode dry has a fixed fan speed, which the binary sends itself; leave fan out"),
        ("ac_limited.bin", tolvane.AcState(mode="heat"),
         "mode heat: the binary does not support it; it supports cool, auto, fan and dry"),
    ],
)
def test_a_state_the_binary_bans_or_fixes_is_refused_with_what_it_allows(tool, ac_binaries, name, state, message):
    # The tool's own check and sentence, which names the settings as its options (--temp).
    options = ["--mode", state.mode]
    options += ["--temp", str(state.temp)] * state.temp_given + ["--fan", state.fan] * state.fan_given
    refused = run_tool(tool, "decode", str(ac_binaries[name]), "--key", "power", *options, check=False)
    assert refused.returncode == 2
    assert refused.stderr.replace("--", "") == f"tolvane: {message}\n"
    with tolvane.Remote.open(ac_binaries[name]) as ac:
        for _ in range(2):  # the second time too: a refusal is not remembered as a verdict
            with pytest.raises(tolvane.InvalidArgument) as e:
                ac.press("power", state)
            assert str(e.value) == message
        with pytest.raises(tolvane.InvalidArgument, match=message.split(":")[0]):
            ac.press_many(["power", ("mode", state)])
        # Switched off, the frame carries nothing of the state: nothing is refused.
        assert len(ac.press("power", dataclasses.replace(state, power=False))) > 0


def test_a_default_the_mode_bans_is_sent_as_what_it_allows_and_said():
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        wanted = tolvane.AcState(mode="fan")  # the default fan, auto, which fan mode bans
        for signal in (ac.press("power", wanted), ac.press("power", wanted), ac.press_many([("power", wanted)])[0]):
            assert signal.state == tolvane.AcState(mode="fan", fan="low")
            assert signal.durations == ac.press("power", tolvane.AcState(mode="fan", fan="low")).durations
        # A fixed temperature left at its default is the binary's own: accepted as it is.
        assert ac.press("power", tolvane.AcState(mode="auto")).state == tolvane.AcState(mode="auto")
        assert tolvane.AcState().temp == 24 and not tolvane.AcState().temp_given
        assert tolvane.AcState(temp=24).temp_given and tolvane.AcState(temp=24) == tolvane.AcState()


def test_a_state_checked_by_one_remote_is_checked_again_by_another(ac_binaries):
    """The verdict a Remote leaves on a state for its short way is its own."""
    heat = tolvane.AcState(mode="heat", temp=22)
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as sample, \
            tolvane.Remote.open(ac_binaries["ac_limited.bin"]) as limited:
        assert len(sample.press("power", heat)) > 0
        with pytest.raises(tolvane.InvalidArgument, match="mode heat: the binary does not support it"):
            limited.press("power", heat)
        assert len(sample.press("power", heat)) > 0
