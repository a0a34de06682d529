"""tolvane.learn and tolvane.Catalog give what `tolvane learn --json` and `tolvane catalog` give:
the same report, the same binaries, the same remotes found and the same presses identified, from
inputs built here out of the samples' own presses."""

from __future__ import annotations

import json
import threading
from pathlib import Path
from typing import Any, Dict, List

import pytest

import tolvane
from conftest import SAMPLES, run_tool


def ac_captures(path: Path) -> List[Dict[str, Any]]:
    """A table of an air conditioner's codes as `learn --format captures` reads it: the power
    key in every cooling and heating state, and off, each labelled with its state."""
    table = []
    with tolvane.Remote.open(path) as ac:
        for mode in ("cool", "heat"):
            for temp in range(16, 31, 2):
                for fan in tolvane.FANS:
                    s = ac.press("power", tolvane.AcState(mode=mode, temp=temp, fan=fan))
                    state = json.loads(s.to_json())["state"]
                    table.append({"state": dict(state, swing="auto"), "durations": list(s.durations)})
        off = ac.press("power", tolvane.AcState(power=False))
        table.append({"state": {"power": "off"}, "durations": list(off.durations)})
    return table


def flipper_file(buttons: Dict[str, List[int]]) -> str:
    """A Flipper Zero .ir file of raw signals."""
    text = "Filetype: IR signals file\nVersion: 1\n"
    for name, durations in buttons.items():
        text += (f"#\nname: {name}\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\n"
                 f"data: {' '.join(map(str, durations))}\n")
    return text


def tv_presses() -> Dict[str, List[int]]:
    with tolvane.Remote.open(SAMPLES / "tv_sub1.bin") as tv:
        return {name: list(tv.press(key).durations) for key, name in enumerate(["Power", "Vol_up", "Vol_dn", "Mute"])}


def tool_learn(tool: Path, inputs: List[Path], out: Path, *options: str) -> Dict[str, Any]:
    result = run_tool(tool, "learn", *map(str, inputs), "-o", str(out), "--json", *options, check=False)
    return json.loads(result.stdout)


def renamed(report: Dict[str, Any], ours: Path, theirs: Path) -> Dict[str, Any]:
    """The report with the tool's output names as ours."""
    return json.loads(json.dumps(report).replace(str(theirs.parent), str(ours.parent)))


def test_learn_an_air_conditioner_as_the_tool_does(tool, tmp_path):
    table = tmp_path / "table.json"
    table.write_text(json.dumps(ac_captures(SAMPLES / "ac_sample.bin")))
    (tmp_path / "py").mkdir()
    (tmp_path / "tool").mkdir()
    ours, theirs = tmp_path / "py" / "ac.bin", tmp_path / "tool" / "ac.bin"
    learned = tolvane.learn(table, ours, format="captures")
    expected = tool_learn(tool, [table], theirs, "--format", "captures")
    assert learned.to_dict() == renamed(expected, ours, theirs)
    assert learned.kind == "ac" and learned.binaries == (str(ours),)
    assert learned.read == len(json.loads(table.read_text())) and learned.reproduced == learned.read
    assert ours.read_bytes() == theirs.read_bytes()
    assert Path(str(ours) + ".json").read_text() == Path(str(theirs) + ".json").read_text()
    with tolvane.Remote.open(ours) as ac:
        assert ac.capabilities().mode("heat").supported


def test_learn_a_command_remote_as_the_tool_does(tool, tmp_path):
    capture = tmp_path / "tv.ir"
    capture.write_text(flipper_file(tv_presses()))
    (tmp_path / "py").mkdir()
    (tmp_path / "tool").mkdir()
    ours, theirs = tmp_path / "py" / "tv.bin", tmp_path / "tool" / "tv.bin"
    learned = tolvane.learn([capture], ours, category=3)
    assert learned.to_dict() == renamed(tool_learn(tool, [capture], theirs, "--category", "3"), ours, theirs)
    assert learned.kind == "command" and learned.binaries == (str(ours),) and learned.kept_out == ()
    assert (learned.read, learned.reproduced) == (4, 4)
    assert ours.read_bytes() == theirs.read_bytes()
    with tolvane.Remote.open(ours) as tv:
        assert list(tv.press("Mute").durations) == tv_presses()["Mute"]


def test_learn_says_what_the_tool_says_when_it_cannot(tool, tmp_path):
    not_json = tmp_path / "climate.json"
    not_json.write_text('{"operationModes": [')
    cases = [
        ([tmp_path / "missing.ir"], {}, tolvane.LearnError),
        ([not_json], {}, tolvane.LearnError),
        ([not_json], {"format": "frobnicate"}, tolvane.InvalidArgument),
        ([not_json], {"format": "smartir", "category": 3}, tolvane.InvalidArgument),
        ([not_json], {"category": 1}, tolvane.InvalidArgument),
    ]
    for inputs, options, error in cases:
        args = sum(([f"--{k}", str(v)] for k, v in options.items()), [])
        result = run_tool(tool, "learn", *map(str, inputs), "-o", str(tmp_path / "x.bin"), "--json", *args,
                          check=False)
        with pytest.raises(error) as raised:
            tolvane.learn(inputs, tmp_path / "x.bin", **options)
        assert f"tolvane: {raised.value}" in result.stderr, (inputs, options)
        assert result.returncode == (2 if error is tolvane.InvalidArgument else 1)
    assert not (tmp_path / "x.bin").exists()


def test_learning_in_threads_keeps_each_report_its_own(tmp_path):
    """Each learn's report is its own, whatever other threads learn meanwhile."""
    capture = tmp_path / "tv.ir"
    capture.write_text(flipper_file(tv_presses()))
    table = tmp_path / "table.json"
    table.write_text(json.dumps(ac_captures(SAMPLES / "ac_bitfield.bin")))
    jobs = [(capture, {}), (table, {"format": "captures"})] * 3
    results: Dict[int, tolvane.Learned] = {}

    def run(i: int) -> None:
        results[i] = tolvane.learn(jobs[i][0], tmp_path / f"out{i}.bin", **jobs[i][1])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, (source, options) in enumerate(jobs):
        alone = tolvane.learn(source, tmp_path / f"out{i}.bin", **options)
        assert results[i] == alone, i


# ---- Catalogues ----


def nec_file(commands: Dict[str, int], address: int = 0x07) -> str:
    text = "Filetype: IR signals file\nVersion: 1\n"
    for name, command in commands.items():
        text += (f"#\nname: {name}\ntype: parsed\nprotocol: NEC\naddress: {address:02X} 00 00 00\n"
                 f"command: {command:02X} 00 00 00\n")
    return text


@pytest.fixture
def sources(tmp_path: Path) -> Path:
    """A small collection: two TVs and an audio receiver of parsed NEC signals, one file of raw
    signals only (learned from its captures), one damaged file."""
    root = tmp_path / "irdb"
    for rel, text in {
        "TVs/Acme/Acme_T1.ir": nec_file({"Power": 0x02, "Vol_up": 0x03, "Mute": 0x09}),
        "TVs/Acme/Acme_T2.ir": nec_file({"POWER": 0x10, "CH+": 0x11}, address=0x20),
        "Audio_Receivers/Sonora/SR-5.ir": nec_file({"Power": 0x40, "VOLUME+": 0x41}, address=0x33),
        "TVs/Other/Raw.ir": flipper_file({"Power": [9000, 4500, 560, 560, 560]}),
        "TVs/Other/Broken.ir": "Filetype: something else\n",
    }.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_text(text)
    return root


def without_time(report: Dict[str, Any]) -> Dict[str, Any]:
    return {k: v for k, v in report.items() if "second" not in k}


def test_a_catalogue_is_built_searched_and_asked_as_the_tool_does(tool, tmp_path, sources):
    catalog = tolvane.Catalog.build([sources], tmp_path / "cat")
    theirs = run_tool(tool, "catalog", "build", str(sources), "-o", str(tmp_path / "tool-cat"), "--json").stdout
    assert without_time(catalog.report) == without_time(json.loads(theirs))
    assert len(catalog.remotes) == 4

    for words in (["acme"], ["power"], ["VOL_UP"], ["acme", "mute"], ["receivers"], ["nothing"]):
        ours = [r.to_dict() for r in catalog.search(*words)]
        result = run_tool(tool, "catalog", "search", catalog.path, *words, "--json", check=False)
        assert ours == (json.loads(result.stdout)["remotes"] if result.returncode == 0 else []), words

    for remote in catalog.remotes:
        for button in remote.buttons:
            with catalog.remote(remote.folder, button.binary) as r:
                press = r.press(button.key_code)
            found = catalog.identify(press)
            result = run_tool(tool, "catalog", "identify", catalog.path, "--durations",
                              ",".join(map(str, press.durations)), "--json")
            assert [m.to_dict() for m in found] == json.loads(result.stdout)["results"]
            assert (found[0].remote, found[0].button) == (remote.folder, button.name)
            assert found[0].recognition and button.key_code in found[0].recognition.matches[0].keys
    assert catalog.identify([1, 2, 3]) == []


def test_a_catalogue_refuses_what_the_tool_refuses(tool, tmp_path, sources):
    catalog = tolvane.Catalog.build(sources, tmp_path / "cat")
    with pytest.raises(tolvane.CatalogError, match="is not an empty folder"):
        tolvane.Catalog.build(sources, tmp_path / "cat")
    with pytest.raises(tolvane.CatalogError):
        tolvane.Catalog(tmp_path)
    index = tmp_path / "cat" / "index.bin"
    index.write_bytes(index.read_bytes()[:-1])
    with pytest.raises(tolvane.CatalogError) as refused:
        tolvane.Catalog(tmp_path / "cat")
    result = run_tool(tool, "catalog", "identify", str(tmp_path / "cat"), "--durations", "1,2,3", check=False)
    assert f"tolvane: {refused.value}\n" == result.stderr
    folder = catalog.remotes[0].folder
    with pytest.raises(tolvane.InvalidArgument, match="is not a remote"):
        catalog.remote("no/such/remote")
    with pytest.raises(tolvane.InvalidArgument, match="is not a binary"):
        catalog.remote(folder, "other.bin")
    with pytest.raises(tolvane.InvalidArgument, match="aeps"):
        catalog.identify([1, 2], aeps=-1)
    with pytest.raises(ValueError, match="duration -1"):
        catalog.identify([5, -1])
