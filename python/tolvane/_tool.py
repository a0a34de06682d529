"""The tool's learners and catalogues in Python: ``learn`` runs ``tolvane learn`` itself, and
``Catalog`` calls the functions behind ``tolvane catalog``; nothing of their logic is repeated
here. Both release the interpreter lock while they work."""

from __future__ import annotations

import json
import os
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union, cast

from . import _tolvane
from ._model import (
    FANS,
    FUNCTION_KEYS,
    MODES,
    RECOGNITION_RESULTS,
    InvalidArgument,
    Recognition,
    RecognizedPress,
    RecognizedState,
    Signal,
    _slotted,
)
from ._remote import Remote, _find_culprit, _number

LearnError = _tolvane.LearnError
CatalogError = _tolvane.CatalogError

_Path = Union[str, "os.PathLike[str]"]


def _paths(what: str, paths: Union[_Path, Iterable[_Path]]) -> List[str]:
    if isinstance(paths, (str, os.PathLike)):
        return [os.fspath(paths)]
    out = [os.fspath(p) for p in paths]
    if not out:
        raise InvalidArgument(f"{what}: give at least one")
    return out


@dataclass(frozen=True)
class Learned:
    """What ``learn`` learned: the document ``tolvane learn --json`` prints, as ``report`` (and
    ``to_dict()``), with its main facts as fields.

    kind: "ac" (an air conditioner's binary from a table of codes) or "command" (command-typed
    binaries from captured presses); binaries: the files written, each with its card beside it
    (FILE.json); read and reproduced: the codes (ac) or buttons (command) read and those the
    binaries send back exactly; kept_out: for command-typed remotes, the captures kept out of
    every binary, each "button: reason" (the tool exits with status 1 then, but the binaries are
    written and learn returns them)."""

    kind: str
    binaries: Tuple[str, ...]
    read: int
    reproduced: int
    kept_out: Tuple[str, ...]
    report: Dict[str, Any]

    def to_dict(self) -> Dict[str, Any]:
        """The document of ``tolvane learn --json``."""
        return json.loads(json.dumps(self.report))  # type: ignore[no-any-return]


def _learned(report: Dict[str, Any]) -> Learned:
    if report.get("kind") == "command":
        return Learned(
            kind="command",
            binaries=tuple(b["file"] for b in report["binaries"]),
            read=report["buttons_read"],
            reproduced=report["buttons_reproduced"],
            kept_out=tuple(f"{x['button']}: {x['reason']}" if x.get("button") else x["reason"]
                           for x in report["rejected"]),
            report=report,
        )
    return Learned(
        kind="ac",
        binaries=(report["output"],) if report.get("learned") else (),
        read=report.get("codes_read", 0),
        reproduced=report.get("codes_reproduced", 0),
        kept_out=(),
        report=report,
    )


def learn(
    inputs: Union[_Path, Iterable[_Path]],
    output: _Path,
    format: Optional[str] = None,
    category: Optional[int] = None,
) -> Learned:
    """Learns binaries from learned codes, as ``tolvane learn INPUT... -o OUTPUT --json`` does,
    and writes them with their cards: an air conditioner from a table of codes (a SmartIR
    climate file, found without ``format``, or ``format="captures"``), or a command-typed remote
    from captured button presses (``format`` one of "flipper", "lirc", "mode2", "broadlink",
    "pronto", "json", "ha-broadlink", "raw", or found per file). category: the key codes of a
    command-typed remote's buttons, 2 to 14 (default 2).

    Returns what was learned (see Learned). Raises LearnError with the tool's sentence when an
    input cannot be read or nothing can be learned (its ``result`` attribute holds the Learned
    of the report, when the tool printed one), InvalidArgument for a format or category the tool
    does not take."""
    args = ["learn", "-o", os.fspath(output), "--json"]
    if format is not None:
        if not isinstance(format, str):
            raise TypeError(f"format must be a str, not {type(format).__name__}")
        args += ["--format", format]
    if category is not None:
        args += ["--category", str(_number("category", category, 1, 14))]
    args += ["--", *_paths("learn: inputs", inputs)]
    status, out, message = _tolvane.run_learn(args)
    if status == 2:
        raise InvalidArgument(message)
    report = json.loads(out) if out.strip() else None
    result = _learned(report) if isinstance(report, dict) else None
    if result is None or (result.kind == "ac" and not result.binaries):
        error = LearnError(message or "nothing was learned")
        error.result = result  # type: ignore[attr-defined]
        raise error
    return result


# ---- Catalogues ----


@_slotted
@dataclass(frozen=True)
class CatalogButton:
    """A button of a catalogue's remote: its name in the source, its name in the catalogue's
    vocabulary ("power", "vol_up", ...; None when it means none of it), the binary that sends it
    and its key code there."""

    name: str
    normalised: Optional[str]
    binary: str
    key_code: int


@_slotted
@dataclass(frozen=True)
class CatalogRemote:
    """A remote of a catalogue, as its index.json lists it: its folder in the catalogue, brand,
    model, kind of device, source file and licence, its binaries and its buttons."""

    folder: str
    brand: str
    model: str
    kind: str
    source: str
    licence: str
    binaries: Tuple[str, ...]
    buttons: Tuple[CatalogButton, ...]

    def to_dict(self) -> Dict[str, Any]:
        """The remote as ``tolvane catalog search --json`` lists it."""
        return {
            "folder": self.folder, "brand": self.brand, "model": self.model, "kind": self.kind,
            "source": self.source, "licence": self.licence, "binaries": list(self.binaries),
            "buttons": [{"name": b.name, "normalised": b.normalised, "binary": b.binary, "key_code": b.key_code}
                        for b in self.buttons],
        }


def _remote_of(d: Dict[str, Any]) -> CatalogRemote:
    return CatalogRemote(
        folder=d["folder"], brand=d["brand"], model=d["model"], kind=d["kind"], source=d["source"],
        licence=d["licence"], binaries=tuple(d["binaries"]),
        buttons=tuple(CatalogButton(**b) for b in d["buttons"]),
    )


@dataclass(frozen=True)
class CatalogMatch:
    """A binary of the catalogue that sends a capture: the remote's folder, the button of its
    best match, the binary's path in the catalogue and its recognition of the capture."""

    remote: str
    button: str
    file: str
    recognition: Recognition

    def to_dict(self) -> Dict[str, Any]:
        """The result object of ``tolvane catalog identify --json``."""
        return {"file": self.file, "remote": self.remote, "button": self.button, **self.recognition.to_dict()}


class Catalog:
    """A catalogue of remotes (a folder ``tolvane catalog build`` wrote), opened once: its list of
    remotes and its index of hashed frames are read when it is opened and kept.

    ``search`` finds remotes by brand, model, kind and button; ``identify`` tells which remotes
    and buttons send a captured press, through the index; ``remote`` opens a remote's binary.
    Raises CatalogError with the tool's sentence when the folder is not a catalogue, or its index
    is missing, truncated or forged."""

    def __init__(self, path: _Path) -> None:
        self.path = os.fspath(path)
        self._catalog = _tolvane.Catalog(self.path)
        self._catalog.set_recognition_recipe(
            Recognition, RecognizedPress, RecognizedState, MODES, FANS, FUNCTION_KEYS, RECOGNITION_RESULTS
        )
        self._remotes: Optional[Tuple[CatalogRemote, ...]] = None

    @classmethod
    def build(cls, sources: Union[_Path, Iterable[_Path]], output: _Path) -> "Catalog":
        """Builds a catalogue in ``output`` (a new or empty folder) from folders of Flipper Zero
        ``.ir`` files and LIRC remotes, as ``tolvane catalog build SOURCE... -o OUTPUT`` does, and
        opens it; its ``report`` says what was converted. Raises CatalogError for a source that is
        not a folder or an output that is not new or empty."""
        _tolvane.build_catalog(_paths("catalog: sources", sources), os.fspath(output))
        return cls(output)

    def __repr__(self) -> str:
        return f"<tolvane.Catalog {self.path}, {len(self.remotes)} remotes>"

    @property
    def report(self) -> Dict[str, Any]:
        """The report of the build (report.json): remotes and signals converted, failures by
        kind."""
        with open(os.path.join(self.path, "report.json"), encoding="utf-8") as f:
            return cast(Dict[str, Any], json.load(f))

    @property
    def remotes(self) -> Tuple[CatalogRemote, ...]:
        """Every remote of the catalogue."""
        if self._remotes is None:
            self._remotes = tuple(_remote_of(d) for d in self._catalog.remotes())
        return self._remotes

    def search(self, *words: str) -> List[CatalogRemote]:
        """The remotes in whose brand, model, kind, folder or button names (original or
        normalised) every word is found, in any case, as ``tolvane catalog search`` finds them."""
        for w in words:
            if not isinstance(w, str):
                raise TypeError(f"words must be str, not {type(w).__name__}")
        return [_remote_of(d) for d in self._catalog.search(list(words))]

    def identify(
        self, durations: "Union[Sequence[int], Signal]", aeps: int = 100, eps: int = 30
    ) -> List[CatalogMatch]:
        """The remotes and buttons of the catalogue that send a captured press (microseconds,
        mark first; a list of ints, a buffer of integers or a Signal), best first, as
        ``tolvane catalog identify`` finds them: the index gives the binaries a frame of which has
        the same symbols, and the recogniser confirms each. Empty when none sends it. aeps and
        eps: a duration matches within max(aeps microseconds, eps percent). A binary that is
        missing or refused is passed over with a warning (CatalogWarning)."""
        aeps = _number("aeps", aeps, 0, 100000)
        eps = _number("eps", eps, 0, 100)
        values = durations.durations if isinstance(durations, Signal) else durations
        captured = values if isinstance(values, (list, tuple)) else list(values)
        try:
            found, warnings = self._catalog.identify(captured, aeps, eps)
        except TypeError:
            _find_culprit([captured])
            raise
        if warnings:
            import warnings as _warnings

            for w in warnings:
                _warnings.warn(w, CatalogWarning, stacklevel=2)
        return [CatalogMatch(remote, button, file, cast(Recognition, recognition))
                for file, remote, button, recognition in found]

    def remote(self, name: str, binary: Optional[str] = None) -> Remote:
        """Opens a remote of the catalogue, by its folder, as a Remote (its card read, so that its
        buttons press by name). A remote with several binaries needs ``binary``, one of its
        ``binaries``."""
        found = next((r for r in self.remotes if r.folder == name), None)
        if found is None:
            raise InvalidArgument(f"{name!r} is not a remote of the catalogue {self.path}")
        if binary is None:
            if len(found.binaries) != 1:
                raise InvalidArgument(
                    f"remote {name!r} has the binaries {', '.join(found.binaries)}: give binary= one of them"
                )
            binary = found.binaries[0]
        elif binary not in found.binaries:
            raise InvalidArgument(f"{binary!r} is not a binary of remote {name!r}: {', '.join(found.binaries)}")
        return Remote.open(os.path.join(self.path, found.folder, binary))


class CatalogWarning(UserWarning):
    """A binary of a catalogue that identify passed over (missing, or refused by the decoder)."""
