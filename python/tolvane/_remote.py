"""Remote: one loaded remote-control binary in its own decoder context."""

from __future__ import annotations

import dataclasses
import os
from array import array
from types import TracebackType
from typing import Dict, Iterable, List, NoReturn, Optional, Sequence, Tuple, Type, Union, cast

from . import _tolvane
from ._model import (
    AcState,
    BinaryRefused,
    Capabilities,
    Card,
    DecodeFailed,
    InvalidArgument,
    Recognition,
    Signal,
    TolvaneError,
    _Status,
    _capabilities_of,
    _check_unit,
    FANS,
    FUNCTION_KEYS,
    MODES,
    RECOGNITION_RESULTS,
    RecognizedPress,
    RecognizedState,
    TEMP_MIN_C,
    read_card,
)

CATEGORY_AC = 1
AC_KEY_WIND_FIX = 11
BINARY_MAX_BYTES = 0xFFFF

_DEFAULT_STATE = AcState()

Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]"]


def _number(field: str, value: object, lo: int, hi: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{field} must be an int, {lo} to {hi}; not {type(value).__name__}")
    if not lo <= value <= hi:
        raise InvalidArgument(f"{field} {value} is outside {lo} to {hi}")
    return value


def _settle_kind(
    data: bytes, category: Optional[int], sub_cate: Optional[int], where: str, card: Optional[Card],
    card_path: Optional[str],
) -> Tuple[int, int]:
    """The category and sub-category, from the arguments, else the card, else guessed from the
    bytes, by the tool's own function (InvalidArgument with its sentence when they cannot be
    told)."""
    if category is not None:
        category = _number("category", category, 1, 14)
    if sub_cate is not None:
        sub_cate = _number("sub_cate", sub_cate, 1, 2)
    return _tolvane.settle_kind(
        data, category, sub_cate, card.category if card is not None else None,
        card.sub_cate if card is not None else None, where, card_path or "",
    )


class Remote:
    """One remote-control binary loaded into a decoder context of its own.

    Open with ``Remote.open(path_or_bytes)`` and close with ``close()`` or a ``with`` block.
    Presses on one Remote share its decoder, so the state the decoder keeps between presses (an
    air conditioner's wind-direction position, a toggle bit) carries from one press to the next
    as on a real remote. Several Remotes work at once, in any threads, and the calls on one
    Remote take turns. A press keeps the interpreter lock (it is shorter than handing the lock
    over); ``recognize``, ``recognize_many`` and ``press_many`` release it while the decoder
    works when that work is long (the Remote learns from its own calls what a captured duration
    and a press cost, and a call releases the lock from about 40 microseconds of expected work
    on), and ``open`` always does.
    """

    def __init__(
        self,
        _ctx: "_tolvane.Context",
        category: int,
        sub_cate: int,
        name: str,
        path: Optional[str],
        card: Optional[Card] = None,
    ) -> None:
        self._ctx = _ctx
        self.category = category
        self.sub_cate = sub_cate
        self.name = name
        self.path = path
        self.card = card
        self.key_count = _tolvane.key_code_max(category)
        # Keys already resolved: key -> (code, name, the key's class), so that a press of a key
        # seen before skips the checks (1.0 and True hash as 1 but are not keys). The extension
        # module reads the same table on the short way of press().
        self._keys: Dict[object, Tuple[int, str, type]] = {}
        self._token = object()  # marks the states this Remote has checked (AcState._settled)
        self._carrier_hz = card.carrier_hz if card is not None else None
        self._unit_us = card.unit_us if card is not None else None
        _ctx.set_recognition_recipe(
            Recognition, RecognizedPress, RecognizedState, MODES, FANS, FUNCTION_KEYS,
            RECOGNITION_RESULTS, category == CATEGORY_AC,
        )
        _ctx.set_signal_recipe(
            Signal, AcState, self._keys, category == CATEGORY_AC, _DEFAULT_STATE, self._token, name,
            self._carrier_hz, self._unit_us,
        )

    @classmethod
    def open(
        cls,
        source: Source,
        category: Optional[int] = None,
        sub_cate: Optional[int] = None,
        card: "Union[None, bool, str, os.PathLike[str], Card]" = None,
    ) -> "Remote":
        """Loads a binary from a file path or from bytes.

        category (1 air conditioner, 2 to 14 other remotes) and sub_cate (1 or 2, for
        command-typed binaries) are taken from the remote card, else guessed from the bytes, when
        not given, as ``tolvane`` does. card: by default the card FILE.json beside a binary FILE
        is read when it exists (carrier, unit and key names, see Card); a path names another
        card, a Card gives one, False reads none. A malformed card raises CardError.
        Raises BinaryRefused, carrying the decoder's diagnostics, when the decoder refuses it;
        InvalidArgument when the kind cannot be told; OSError when the file cannot be read.
        """
        path: Optional[str] = None
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
            name, where = "", "the binary"
        elif isinstance(source, (str, os.PathLike)):
            path = os.fspath(source)
            with open(path, "rb") as f:
                data = f.read()
            name = os.path.splitext(os.path.basename(path))[0]
            where = path
        else:
            raise TypeError(f"source must be a path or bytes, not {type(source).__name__}")
        if len(data) > BINARY_MAX_BYTES:
            raise InvalidArgument(f"{where}: a binary holds at most 65535 bytes")
        the_card: Optional[Card] = None
        if isinstance(card, Card):
            the_card = card
        elif card is None or card is True:
            card_path = _tolvane.card_path_for(path) if path is not None else None
            if card_path is not None and os.path.exists(card_path):
                with open(card_path, encoding="utf-8", errors="replace") as f:
                    the_card = read_card(f.read(), card_path)
        elif isinstance(card, (str, os.PathLike)):
            card_path = os.fspath(card)
            with open(card_path, encoding="utf-8", errors="replace") as f:
                the_card = read_card(f.read(), card_path)
        elif card is not False:
            raise TypeError(f"card must be a path, a Card, None or False, not {type(card).__name__}")
        category, sub_cate = _settle_kind(
            data, category, sub_cate, where, the_card, _tolvane.card_path_for(path) if path is not None else None
        )
        ctx = _tolvane.Context()
        accepted, diagnostics = ctx.open(data, category, sub_cate)
        if not accepted:
            ctx.close()
            message = f"{where}: the decoder refused the binary (category {category}, sub-category {sub_cate})"
            if diagnostics:
                message += ":\n" + diagnostics.strip("\n")
            raise BinaryRefused(message, diagnostics)
        return cls(ctx, category, sub_cate, name, path, the_card)

    @property
    def is_ac(self) -> bool:
        """True for an air conditioner (a status-typed binary)."""
        return self.category == CATEGORY_AC

    @property
    def closed(self) -> bool:
        return self._ctx.closed

    def close(self) -> None:
        """Frees the decoder context; closing again does nothing."""
        self._ctx.close()

    def __enter__(self) -> "Remote":
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        what = self.path if self.path is not None else "<bytes>"
        state = " closed" if self.closed else ""
        return f"<tolvane.Remote {what} category {self.category} sub_cate {self.sub_cate}{state}>"

    def _check_open(self) -> None:
        if self._ctx.closed:
            raise TolvaneError("the remote is closed")

    def _key(self, key: Union[int, str]) -> Tuple[int, str]:
        """The key code and name of a key given by code or by name, as ``tolvane decode --key``
        takes it (a name of the card, or an air conditioner's key name or function name)."""
        if isinstance(key, bool) or not isinstance(key, (int, str)):
            raise TypeError(f"key must be a key code (int) or a key name (str), not {type(key).__name__}")
        if isinstance(key, int) and key < 0:
            raise InvalidArgument(f"key {key}: category {self.category} has the key codes 0 to {self.key_count - 1}")
        card_keys = self.card.keys if self.card is not None else {}
        return _tolvane.key_choice(str(key), self.category, card_keys, self.card is not None)

    def press(self, key: Union[int, str], state: Optional[AcState] = None) -> Signal:
        """Decodes one key press into a Signal.

        key: a key code, or for air conditioners a name: "power", "mode", "temp-up",
        "temp-down", "fan", "swing", "wind-fix". state: the whole wanted AcState of an air
        conditioner (default AcState(): on, cool, 24 degrees, automatic fan); not given for other
        remotes. Raises DecodeFailed, with the decoder's diagnostics, when the press yields no
        durations (a temperature the mode does not allow, a key the binary lacks, ...).
        """
        # Replaced by the extension module's own press (see the end of this file), which
        # presses a key seen before with None or a plain AcState without leaving C, and calls
        # _press_checked and _press_failed otherwise. This body is the same in Python.
        return self._press_checked(key, state)

    def _press_checked(self, key: Union[int, str], state: Optional[AcState]) -> Signal:
        """press() with every check made; the key is remembered for the short way."""
        self._check_open()
        code, name, state, status = self._planned(key, state)
        words = self._ctx.press(code, status)
        if words is None:
            return self._failed(code, name, status)
        return Signal(code, name, words, state, self.name, self._carrier_hz, self._unit_us)

    def _press_failed(self, key: Union[int, str], state: Optional[AcState]) -> Signal:
        """The DecodeFailed of a press of a key seen before that yielded nothing."""
        code, name, _, status = self._planned(key, state)
        return self._failed(code, name, status)

    def _failed(self, code: int, name: str, status: Optional[_Status]) -> NoReturn:
        diagnostics = self._ctx.press_diagnostics(code, status)
        shown = str(code) if name.startswith("key_") else name
        message = f"key {shown} yields no durations"
        if diagnostics:
            message += ":\n" + diagnostics.strip("\n")
        raise DecodeFailed(message, diagnostics)

    def press_many(
        self, keys_and_states: Iterable[Union[int, str, Tuple[Union[int, str], Optional[AcState]]]]
    ) -> List[Signal]:
        """Several key presses in one call, one after another as press() makes them; a long
        batch (some hundreds of presses) releases the interpreter lock while the decoder works,
        so that other threads run meanwhile.

        Each item is a key, or a (key, state) pair as press() takes them. Every press is checked
        before the first is made; DecodeFailed is raised for the first press that yields no
        durations (the presses before it have been made: the wind-direction position they step
        stays stepped).
        """
        # Replaced by the extension module's own press_many (see the end of this file), which
        # checks the presses of keys not seen before through _press_check.
        return self._press_many_checked(keys_and_states)

    def _settle(self, state: AcState) -> AcState:
        """The state to send for a wanted one, checked against the binary as ``tolvane decode``
        checks its options, by the tool's own check (InvalidArgument with its sentence for what
        it refuses); the same state when nothing changes. A state the binary fixes a setting of
        is a new one that says so (Signal.fixed)."""
        wanted = state._records[0]
        (power, temp, mode, wind_dir, speed, _), temp_fixed, fan_fixed = self._ctx.settle(
            wanted, state.temp_given, state.fan_given
        )
        sent = state
        if temp != wanted[1]:
            sent = dataclasses.replace(sent, temp=temp + TEMP_MIN_C)
        if speed != wanted[4]:
            sent = dataclasses.replace(sent, fan=FANS[speed])
        if temp_fixed or fan_fixed:
            if sent is state:
                sent = dataclasses.replace(state)
            object.__setattr__(sent, "_fixed", (temp_fixed, fan_fixed))
        return sent

    def _planned(
        self, key: Union[int, str], state: Optional[AcState]
    ) -> Tuple[int, str, Optional[AcState], Optional[_Status]]:
        """A press checked as press() checks it: (code, name, state sent, the decoder's record)."""
        code, name = self._key(key)
        status = None
        if self.is_ac:
            if state is None:
                state = _DEFAULT_STATE
            elif not isinstance(state, AcState):
                raise TypeError(f"state must be an AcState, not {type(state).__name__}")
            wanted = state
            state = self._settle(wanted)
            status = state._status(code)
            if type(wanted) is AcState:
                # For the short way: this Remote's verdict, until another Remote checks it.
                object.__setattr__(wanted, "_settled", (self._token, _tolvane.ac_records(state._records), state))
        elif state is not None:
            raise InvalidArgument("state is for air conditioners (category 1)")
        if key.__class__ is int or key.__class__ is str:
            self._keys[key] = (code, name, key.__class__)
        return code, name, state, status

    def _press_check(self, key: Union[int, str], state: Optional[AcState]) -> None:
        """Checks a press of press_many; the key is remembered for the short way."""
        self._check_open()
        self._planned(key, state)

    def _press_many_checked(
        self, keys_and_states: Iterable[Union[int, str, Tuple[Union[int, str], Optional[AcState]]]]
    ) -> List[Signal]:
        """press_many() in Python, every check included."""
        self._check_open()
        planned = [self._planned(*(item if isinstance(item, tuple) else (item, None)))
                   for item in keys_and_states]
        try:
            results = self._ctx.press_many([(code, status) for code, _, _, status in planned])
        except ValueError:
            self._check_open()
            raise
        signals = []
        for (code, name, state, status), words in zip(planned, results):
            if words is None:
                self._failed(code, name, status)
            signals.append(Signal(code, name, words, state, self.name, self._carrier_hz, self._unit_us))
        return signals

    def capabilities(self) -> Capabilities:
        """The air conditioner's capabilities per mode (the facts of ``tolvane caps --json``)."""
        self._check_open()
        if not self.is_ac:
            raise TolvaneError(
                f"not an air-conditioner binary (category {self.category}); "
                "capabilities answer for status-typed binaries only"
            )
        answers = self._ctx.ac_queries()
        if answers is None:
            raise TolvaneError("the decoder refused the capability queries")
        return _capabilities_of(answers)

    def recognize(
        self,
        durations: "Union[Sequence[int], Signal]",
        aeps: int = 100,
        eps: int = 30,
        unit_us: float = 1.0,
    ) -> Recognition:
        """Which key press of this binary (and for an air conditioner which state) sends a
        captured signal, as ``tolvane recognize`` answers.

        durations: the capture in microseconds, mark first (32-bit values: gaps between presses
        are long), or a Signal: a list or tuple of ints, or any object with the buffer
        interface holding integers (``array('I')``, ``array('H')``, a memoryview cast to one of
        them, a NumPy array), which is read in place without a copy. aeps and eps: a duration
        matches within max(aeps microseconds, eps percent) of the binary's; unit_us:
        microseconds per unit of the binary. The Remote's state (toggle phase, wind-direction
        position) is left as it was. A long capture (about 40 microseconds of the decoder's work
        or more, as this Remote's recognitions have cost) releases the interpreter lock while the
        decoder reads it and recognises it; a short one keeps it, as handing the lock over
        would cost more.
        """
        self._check_open()
        tolerance = self._tolerance(aeps, eps, unit_us)
        captured = self._captured(durations)
        try:
            record = self._ctx.recognize(captured, *tolerance)
        except TypeError:
            _find_culprit([captured])
            raise
        except ValueError:
            self._check_open()
            raise
        if record is None:
            raise TolvaneError("the decoder refused the recognition")
        return cast(Recognition, record)  # made by the extension module

    def _tolerance(self, aeps: int, eps: int, unit_us: float) -> Tuple[int, int, int]:
        """(aeps, eps, nanoseconds per unit), checked."""
        if (aeps.__class__ is int and eps.__class__ is int and unit_us.__class__ is float and unit_us == 1.0
                and 0 <= aeps <= 0xFFFFFFFF and 0 <= eps <= 0xFFFFFFFF):
            return aeps, eps, 1000  # the usual call, checked in one go
        aeps = _number("aeps", aeps, 0, 0xFFFFFFFF)
        eps = _number("eps", eps, 0, 0xFFFFFFFF)
        return aeps, eps, round(_check_unit(unit_us) * 1000.0)

    @staticmethod
    def _captured(durations: "Union[Sequence[int], Signal, object]") -> object:
        """What the extension module reads of a capture: a Signal's durations, a list, a tuple
        or a buffer of integers as they are, anything else iterated into a list."""
        if isinstance(durations, Signal):
            return durations.durations
        if isinstance(durations, (list, tuple, array, memoryview, bytes, bytearray)):
            return durations
        try:
            return memoryview(durations)  # type: ignore[arg-type]
        except TypeError:
            return list(durations)  # type: ignore[call-overload]

    def recognize_many(
        self,
        captures: "Iterable[Union[Sequence[int], Signal]]",
        aeps: int = 100,
        eps: int = 30,
        unit_us: float = 1.0,
    ) -> List[Recognition]:
        """recognize() of several captures in one call, with the interpreter lock released once
        for all of them when they are long together: threads that recognise on Remotes of their
        own then run side by side, where single short recognitions run one at a time."""
        self._check_open()
        tolerance = self._tolerance(aeps, eps, unit_us)
        # Lists, tuples, buffers and Signals are read by the extension module as they are.
        values: List[object] = [self._captured(c) for c in captures] if captures.__class__ is not list else \
            cast(List[object], captures)
        try:
            records = self._ctx.recognize_many(values, *tolerance)
        except TypeError:
            _find_culprit(self._captured(c) for c in values)
            raise
        except ValueError:
            self._check_open()
            raise
        for r in records:
            if r is None:
                raise TolvaneError("the decoder refused the recognition")
        return cast(List[Recognition], records)  # made by the extension module


def _find_culprit(captures: "Iterable[object]") -> None:
    """Raises for the first duration of the captures that is not an int 0 to 4294967295: the
    extension module checks every value in one pass and says only that one is wrong."""
    for capture in captures:
        for v in cast("Iterable[object]", capture):
            if isinstance(v, bool) or not isinstance(v, int):
                raise TypeError(f"durations must be ints, not {type(v).__name__}") from None
            if not 0 <= v <= 0xFFFFFFFF:
                raise InvalidArgument(f"duration {v} is outside 0 to 4294967295 microseconds") from None


_tolvane.install_press(Remote)
