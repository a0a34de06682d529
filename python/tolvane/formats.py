"""The emitter formats of ``tolvane decode``: the tool's own writers and strict readers.

The writers are the ``Signal.to_*`` methods and ``signals_to_json`` / ``signals_to_lirc``; the
readers here turn each format back into durations and raise FormatError for text that is not
exactly what the format allows.
"""

from __future__ import annotations

from array import array
from dataclasses import dataclass
from typing import List, Optional, Tuple

from . import _tolvane
from ._model import FormatError, signals_to_json, signals_to_lirc

__all__ = [
    "ProntoCode",
    "BroadlinkPacket",
    "LircCode",
    "LircRemote",
    "read_raw",
    "read_json",
    "read_pronto",
    "read_broadlink",
    "read_lirc",
    "pronto_frequency_word",
    "broadlink_ticks_to_us",
    "guess_kind",
    "signals_to_json",
    "signals_to_lirc",
]


def _words(values: List[int]) -> "array[int]":
    return array("H", values)


def _fail(kind: str) -> FormatError:
    return FormatError(f"not {kind}")


@dataclass(frozen=True)
class ProntoCode:
    """A learned Pronto code: the frequency word and the once and repeat durations in carrier
    periods."""

    frequency_word: int
    once: "array[int]"
    repeat: "array[int]"


@dataclass(frozen=True)
class BroadlinkPacket:
    """A Broadlink IR packet: its repeat count, the durations in ticks of 269/8192 ms, and its
    size in bytes with the padding."""

    repeat: int
    ticks: Tuple[int, ...]
    size: int


@dataclass(frozen=True)
class LircCode:
    name: str
    durations_us: Tuple[int, ...]


@dataclass(frozen=True)
class LircRemote:
    name: str
    frequency: int
    gap: int
    codes: Tuple[LircCode, ...]


def read_raw(text: str) -> "array[int]":
    """The durations of one ``--format raw`` line."""
    d = _tolvane.decode_raw(text)
    if d is None:
        raise _fail("a raw duration line")
    return _words(d)


def read_json(text: str) -> List["array[int]"]:
    """The durations of every press of ``--format json`` output (one object or an array)."""
    d = _tolvane.decode_json(text)
    if d is None:
        raise _fail("tolvane JSON")
    return [_words(one) for one in d]


def read_pronto(text: str) -> ProntoCode:
    d = _tolvane.decode_pronto(text)
    if d is None:
        raise _fail("a learned Pronto code")
    return ProntoCode(d[0], _words(d[1]), _words(d[2]))


def read_broadlink(text: str) -> BroadlinkPacket:
    d = _tolvane.decode_broadlink(text)
    if d is None:
        raise _fail("a Broadlink IR packet")
    return BroadlinkPacket(d[0], tuple(d[1]), d[2])


def read_lirc(text: str) -> LircRemote:
    """One LIRC remote block with raw codes."""
    d = _tolvane.decode_lirc(text)
    if d is None:
        raise _fail("a LIRC remote block with raw codes")
    return LircRemote(d[0], d[1], d[2], tuple(LircCode(n, tuple(us)) for n, us in d[3]))


def pronto_frequency_word(carrier_hz: int) -> int:
    """The Pronto word whose unit is one period of the carrier."""
    return _tolvane.pronto_frequency_word(carrier_hz)


def broadlink_ticks_to_us(ticks: int) -> float:
    return _tolvane.broadlink_ticks_to_us(ticks)


def guess_kind(data: bytes) -> Tuple[str, Optional[int]]:
    """The kind of a binary as the tool tells it: ("status_typed", None),
    ("command_typed", sub_cate) or ("unknown", None)."""
    kind, sub = _tolvane.guess_kind(bytes(data))
    return kind, (sub if kind == "command_typed" else None)
