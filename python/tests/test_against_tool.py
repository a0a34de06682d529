"""The package says what the tolvane tool says: the same output of `decode --format ...` for
the same presses, the same facts as `caps --json`, the same keys by name."""

from __future__ import annotations

import json
from functools import partial
from pathlib import Path
from typing import List

import pytest

import tolvane
from conftest import SAMPLES, run_tool

# (extra decode options, how the package writes the signal)
FORMATS = [
    (["--format", "raw"], lambda s: s.to_raw()),
    (["--format", "json"], lambda s: s.to_json()),
    (["--format", "pronto"], lambda s: s.to_pronto()),
    (["--format", "pronto", "--carrier", "36000", "--unit-us", "0.5"],
     lambda s: s.to_pronto(carrier=36000, unit_us=0.5)),
    (["--format", "broadlink"], lambda s: s.to_broadlink()),
    (["--format", "broadlink", "--unit-us", "2"], lambda s: s.to_broadlink(unit_us=2)),
    (["--format", "lirc"], lambda s: s.to_lirc()),
    (["--format", "lirc", "--carrier", "40000", "--unit-us", "1.5"],
     lambda s: s.to_lirc(carrier=40000, unit_us=1.5)),
]

# (tool options, state) of the air-conditioner presses compared
STATES = [
    ([], tolvane.AcState()),
    (["--mode", "heat", "--temp", "26"], tolvane.AcState(mode="heat", temp=26)),
    (["--power", "off", "--mode", "dry", "--temp", "19", "--fan", "high"],
     tolvane.AcState(power=False, mode="dry", temp=19, fan="high")),
    (["--mode", "cool", "--temp", "30", "--fan", "low"], tolvane.AcState(temp=30, fan="low")),
    # Modes that fix a setting: the binary sends its own value, and the JSON state says "fixed".
    (["--mode", "auto"], tolvane.AcState(mode="auto")),
    (["--mode", "fan", "--fan", "high"], tolvane.AcState(mode="fan", fan="high")),
    (["--mode", "dry", "--temp", "20"], tolvane.AcState(mode="dry", temp=20)),
]


def tool_decode(tool: Path, path: Path, keys: List[str], options: List[str]) -> str:
    args = ["decode", str(path)]
    for k in keys:
        args += ["--key", k]
    return run_tool(tool, *args, *options).stdout


@pytest.mark.parametrize("fmt_options,write", FORMATS)
def test_formats_equal_the_tool_for_air_conditioners(tool, fmt_options, write):
    path = SAMPLES / "ac_sample.bin"
    with tolvane.Remote.open(path) as ac:
        for state_options, state in STATES:
            for key in ["power", "mode", "temp-up", "fan", "swing", "7"]:
                try:
                    signal = ac.press(int(key) if key.isdigit() else key, state)
                except tolvane.DecodeFailed:  # a temperature key where the mode fixes it
                    result = run_tool(tool, "decode", str(path), "--key", key, *state_options, check=False)
                    assert result.returncode == 1, (key, state)
                    continue
                # No wind-fix press here: the one remote sends the swing position throughout, as
                # each fresh tool run does.
                expected = tool_decode(tool, path, [key], state_options + fmt_options)
                assert write(signal) + "\n" == expected, (key, state)


def test_fixed_names_the_settings_the_json_state_calls_fixed():
    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        for _, state in STATES:
            signal = ac.press("power", state)
            sent = json.loads(signal.to_json())["state"]
            assert signal.fixed == tuple(k for k in ("temp", "fan") if sent[k] == "fixed"), state
        assert ac.press("power", tolvane.AcState(mode="auto")).fixed == ("temp",)
        assert ac.press("power", tolvane.AcState(mode="dry")).fixed == ("fan",)


@pytest.mark.parametrize("fmt_options,write", FORMATS)
@pytest.mark.parametrize("name", ["tv_sub1.bin", "box_sub2.bin"])
def test_formats_equal_the_tool_for_command_remotes(tool, name, fmt_options, write):
    path = SAMPLES / name
    with tolvane.Remote.open(path) as first:
        key_count = first.key_count
    for key in range(key_count):
        # A fresh remote per key, as each tool run is: a toggle bit carries between presses.
        with tolvane.Remote.open(path) as remote:
            try:
                signal = remote.press(key)
            except tolvane.DecodeFailed:
                assert run_tool(tool, "decode", str(path), "--key", str(key), check=False).returncode != 0
                continue
        assert write(signal) + "\n" == tool_decode(tool, path, [str(key)], fmt_options), key


@pytest.mark.parametrize("fmt", ["json", "lirc", "raw"])
def test_several_presses_equal_one_tool_run(tool, ac_binaries, fmt):
    """Presses on one Remote carry the wind-direction position as several --key in one run."""
    keys = ["wind-fix", "wind-fix", "power", "swing", "wind-fix", "wind-fix", "wind-fix", "mode"]
    for name, path in ac_binaries.items():
        with tolvane.Remote.open(path) as ac:
            # heat at 22 degrees where the binary allows it, else its first mode and temperature.
            caps = ac.capabilities()
            mode = "heat" if "heat" in caps.supported_modes else caps.supported_modes[0]
            temps = caps.mode(mode).temperature.allowed_c
            temp = 22 if 22 in temps or not temps else temps[0]
            state = tolvane.AcState(mode=mode, temp=temp) if temps else tolvane.AcState(mode=mode)
            signals = []
            for k in keys:
                try:
                    signals.append(ac.press(k, state))
                except tolvane.DecodeFailed:
                    signals = None
                    break
        options = ["--mode", mode] + (["--temp", str(temp)] if temps else [])
        result = run_tool(tool, "decode", str(path), *sum((["--key", k] for k in keys), []),
                          *options, "--format", fmt, check=False)
        if signals is None:
            assert result.returncode != 0, name
            continue
        if fmt == "json":
            ours = tolvane.signals_to_json(signals)
        elif fmt == "lirc":
            ours = tolvane.signals_to_lirc(signals)
        else:
            ours = "\n".join(s.to_raw() for s in signals)
        assert ours + "\n" == result.stdout, name


def test_a_toggle_carries_between_presses_as_in_one_tool_run(tool):
    path = SAMPLES / "box_sub2.bin"
    keys = [1, 1, 2, 1, 0]
    with tolvane.Remote.open(path) as box:
        signals = [box.press(k) for k in keys]
    expected = tool_decode(tool, path, [str(k) for k in keys], ["--format", "json"])
    assert tolvane.signals_to_json(signals) + "\n" == expected
    assert signals[0].durations != signals[1].durations  # the toggle did change


def test_keys_by_name_are_the_tools(tool):
    path = SAMPLES / "ac_sample.bin"
    with tolvane.Remote.open(path) as ac:
        for name, code in tolvane.AC_KEYS.items():
            by_name = ac.press(name)
            assert by_name.key == code and by_name.key_name == name
            assert by_name.to_raw() + "\n" == tool_decode(tool, path, [name], [])
            # The tool prints the same durations for the code as for the name.
            assert tool_decode(tool, path, [str(code)], []) == tool_decode(tool, path, [name], [])
        # Every other way --key names a key: digits, the functions' names of descriptions, and a
        # name it refuses, with the same sentence.
        for key in ["7", "11", "temp_up", "temp_down", "wind_speed", "wind_fix", "turbo", "99", "1x"]:
            result = run_tool(tool, "decode", str(path), "--key", key, check=False)
            with tolvane.Remote.open(path) as fresh:  # the wind-fix key steps: fresh as each run
                if result.returncode == 0:
                    assert fresh.press(key).to_raw() + "\n" == result.stdout, key
                else:
                    with pytest.raises(tolvane.InvalidArgument) as refused:
                        fresh.press(key)
                    assert result.stderr == f"tolvane: {refused.value}\n", key


def test_capabilities_are_the_facts_of_caps_json(tool, ac_binaries):
    for name, path in ac_binaries.items():
        expected = json.loads(run_tool(tool, "caps", "--json", str(path)).stdout)
        with tolvane.Remote.open(path) as ac:
            caps = ac.capabilities()
        assert caps.to_dict() == expected, name


def test_capabilities_as_dataclasses(ac_binaries):
    with tolvane.Remote.open(ac_binaries["ac_limited.bin"]) as ac:
        caps = ac.capabilities()
    assert caps.supported_modes == ("cool", "auto", "fan", "dry")
    cool = caps.mode("cool")
    # 30 is banned at the top end, so the range ends at 29; 20 and 21 are banned inside it.
    assert cool.temperature == tolvane.TemperatureRange(False, 16, 29, (20, 21))
    assert 20 not in cool.temperature.allowed_c and 29 in cool.temperature.allowed_c
    assert caps.mode("fan").wind_speeds == ("low", "medium")
    assert caps.mode("fan").temperature.fixed and caps.mode("dry").speed_fixed
    assert [k.function for k in caps.solo_keys] == ["power"]
    with tolvane.Remote.open(ac_binaries["ac_two_positions.bin"]) as ac:
        swing = ac.capabilities().swing
    assert (swing.type_name, swing.wind_direction_positions) == ("stepped", 1)
    with tolvane.Remote.open(ac_binaries["ac_no_swing.bin"]) as ac:
        assert ac.capabilities().swing.type_name == "none"


def test_over_long_durations_raise_format_errors(tool):
    """A duration a format cannot hold raises FormatError, as the tool refuses it."""
    path = SAMPLES / "ac_sample.bin"
    with tolvane.Remote.open(path) as ac:
        signal = ac.press("power")
    # 9000 units of 1000 us are 9 s: 342000 carrier periods, 274000 Broadlink ticks.
    with pytest.raises(tolvane.FormatError, match="Pronto holds at most 65535"):
        signal.to_pronto(unit_us=1000)
    with pytest.raises(tolvane.FormatError, match="at most 65535"):
        signal.to_broadlink(unit_us=1000)
    assert run_tool(tool, "decode", str(path), "--key", "power", "--format", "pronto",
                    "--unit-us", "1000", check=False).returncode != 0


# (the tool's option, the package's argument, values the option takes at its limits or refuses)
RANGE_CASES = [
    ("carrier", "carrier", [10000, 500000, 9999, 500001, 0, -1, 10**30]),
    ("unit-us", "unit_us", [0.001, 1000, 1000.0, 0.5, 0.0009999, 1000.0000001, 2000, 0, -1.5, 1e-05,
                            float("nan"), float("inf")]),
]


def calls_taking(remote: tolvane.Remote, signal: tolvane.Signal, argument: str, value: object) -> list:
    """Every call of the package that takes the argument, first the one that writes what
    `decode --format lirc` prints."""
    given = {argument: value}
    calls = [partial(signal.to_lirc, **given), partial(tolvane.signals_to_lirc, [signal], **given),
             partial(signal.to_pronto if argument == "carrier" else signal.to_broadlink, **given)]
    if argument == "unit_us":
        calls.append(partial(remote.recognize, signal, **given))
    return calls


@pytest.mark.parametrize("option,argument,values", RANGE_CASES)
def test_carrier_and_unit_are_checked_by_the_tools_check(tool, option, argument, values):
    """Each value is taken or refused as the tool's option takes it, with the tool's sentence
    naming the argument instead of the option, by every call that takes it."""
    path = SAMPLES / "tv_sub1.bin"
    with tolvane.Remote.open(path) as tv:
        signal = tv.press(0)
        for value in values:
            result = run_tool(tool, "decode", str(path), "--key", "0", "--format", "lirc", f"--{option}={value}",
                              check=False)
            calls = calls_taking(tv, signal, argument, value)
            if result.returncode == 0:
                assert calls[0]() + "\n" == result.stdout, value
                assert calls[1]() + "\n" == result.stdout, value
                continue
            assert result.returncode == 2, value
            for call in calls:
                with pytest.raises(tolvane.InvalidArgument) as refused:
                    call()
                assert result.stderr == f"tolvane: --{str(refused.value).replace(argument, option, 1)}\n", value
        for wrong in ["38000", True] + [38000.0] * (option == "carrier"):
            for call in calls_taking(tv, signal, argument, wrong):
                with pytest.raises(TypeError, match=f"{argument} must be"):
                    call()
