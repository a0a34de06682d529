"""The values of the tolvane package: errors, the air-conditioner state, signals, capabilities."""

from __future__ import annotations

import dataclasses
from array import array
from dataclasses import InitVar, dataclass
from typing import TYPE_CHECKING, Any, Dict, Iterable, List, Optional, Sequence, Tuple

from . import _tolvane

# (power, temp, mode, wind_dir, wind_speed, change_wind_direction), as ac_status holds them.
_Status = Tuple[int, int, int, int, int, int]

TolvaneError = _tolvane.TolvaneError
FormatError = _tolvane.FormatError


# A key, a state value, a category or an option that is not one the decoder or the tool takes
# (the extension module raises it for the tool's usage errors too).
InvalidArgument = _tolvane.InvalidArgument


class BinaryRefused(TolvaneError):
    """The decoder refused the binary; ``diagnostics`` holds the decoder's own messages."""

    def __init__(self, message: str, diagnostics: str = "") -> None:
        super().__init__(message)
        self.diagnostics = diagnostics


class DecodeFailed(TolvaneError):
    """A key press yielded no durations; ``diagnostics`` holds the decoder's own messages."""

    def __init__(self, message: str, diagnostics: str = "") -> None:
        super().__init__(message)
        self.diagnostics = diagnostics


class CardError(TolvaneError, ValueError):
    """A remote card that cannot be read; the message is the tool's one line about it."""


@dataclass(frozen=True)
class Card:
    """A remote card, the JSON file beside a binary (FILE.json for FILE) that carries what the
    binary cannot: category and sub_cate to open it with, the carrier frequency (Hz) and duty
    cycle to send it on, the duration unit (microseconds), brand, model, key names by key code
    and notes. Absent members are None (empty for brand, model, keys and notes)."""

    category: Optional[int] = None
    sub_cate: Optional[int] = None
    carrier_hz: Optional[int] = None
    duty_cycle_percent: Optional[float] = None
    unit_us: Optional[float] = None
    brand: str = ""
    model: str = ""
    keys: Dict[int, str] = dataclasses.field(default_factory=dict)
    notes: Tuple[str, ...] = ()


def read_card(text: str, name: str) -> Card:
    """A card from its text, checked as the tool checks it (CardError otherwise)."""
    try:
        d = _tolvane.parse_card(text, name)
    except FormatError as e:
        raise CardError(str(e)) from None
    d["notes"] = tuple(d["notes"])
    return Card(**d)


# The names of the decoder's values, in the order of their numbers.
MODES: Tuple[str, ...] = ("cool", "heat", "auto", "fan", "dry")
FANS: Tuple[str, ...] = ("auto", "low", "medium", "high")
TEMP_MIN_C = 16
TEMP_MAX_C = 30

# Air-conditioner keys by name, as the tool names them. The alternative codes 7 and 8 of the
# temperature keys are reached by number.
AC_KEYS: Dict[str, int] = {
    "power": 0,
    "mode": 1,
    "temp-up": 2,
    "temp-down": 3,
    "fan": 9,
    "swing": 10,
    "wind-fix": 11,
}
AC_KEY_WIND_FIX = 11

DEFAULT_CARRIER_HZ = 38000


def _choice(field: str, value: Any, names: Sequence[str]) -> int:
    if not isinstance(value, str):
        raise TypeError(f"{field} must be a str, one of {', '.join(names)}; not {type(value).__name__}")
    if value not in names:
        raise InvalidArgument(f"{field} {value!r} is not one of {', '.join(names)}")
    return names.index(value)


class _DefaultTemp(int):
    """The default temperature: equal to 24, marked as not chosen by the caller."""


class _DefaultFan(str):
    """The default wind speed: equal to "auto", marked as not chosen by the caller."""


@dataclass(frozen=True)
class AcState:
    """The wanted state of an air conditioner, sent whole with every key press.

    power: True (on) or False (off); mode: "cool", "heat", "auto", "fan" or "dry"; temp: degrees,
    16 to 30; fan: the wind speed, "auto", "low", "medium" or "high". The defaults are those of
    ``tolvane decode``: on, cool, 24 degrees, automatic wind speed.

    The wind direction is not part of the state: the frame follows the keys, as on the remote
    itself. ``press("swing")`` selects swinging, each ``press("wind-fix")`` steps to the next fixed
    position, and every other key sends the direction the last of those presses chose (per
    Remote, from the opening on).

    A state is checked against the binary at each press, as ``tolvane decode`` checks its
    options, while the power is on: a mode the binary does not support, a temperature or wind
    speed the mode bans, and a temperature or wind speed given for a mode that fixes it (the
    binary sends its own) raise InvalidArgument with a sentence naming what the binary allows. A
    temperature or wind speed left at its default is not refused: where the mode bans it, the
    nearest temperature or the first wind speed it allows is sent, and the Signal's state says so.

    A new state from an old one: ``dataclasses.replace(state, temp=26)``.
    """

    power: bool = True
    mode: str = "cool"
    temp: int = _DefaultTemp(24)
    fan: str = _DefaultFan("auto")
    swing: InitVar[Optional[bool]] = None
    if TYPE_CHECKING:
        # Set by __post_init__, not a field: the decoder's record for a press of this state,
        # [0] for every key but wind-fix, [1] for wind-fix (which steps the position).
        _records: Tuple[_Status, _Status]
        # Set by the Remote that last checked it: (that Remote's token, the records to send packed
        # by _tolvane.ac_records, the state sent), read on the short way of press().
        _settled: Tuple[object, bytes, "AcState"]
        # Set on a state sent by a Remote whose binary fixes the temperature or the wind speed
        # in its mode: (temperature fixed, wind speed fixed). Absent: neither is fixed.
        _fixed: Tuple[bool, bool]

    @property
    def temp_given(self) -> bool:
        """False when the temperature is the default one, not chosen."""
        return type(self.temp) is not _DefaultTemp

    @property
    def fan_given(self) -> bool:
        """False when the wind speed is the default one, not chosen."""
        return type(self.fan) is not _DefaultFan

    def __post_init__(self, swing: Optional[bool]) -> None:
        if swing is not None:
            raise InvalidArgument(
                "swing is not part of the state: the wind direction follows the keys, "
                "press('swing') to swing and press('wind-fix') to step to the next fixed position"
            )
        if not isinstance(self.power, bool):
            raise TypeError(f"power must be True (on) or False (off), not {self.power!r}")
        _choice("mode", self.mode, MODES)
        _choice("fan", self.fan, FANS)
        if isinstance(self.temp, bool) or not isinstance(self.temp, int):
            raise TypeError(f"temp must be an int (degrees), not {type(self.temp).__name__}")
        if not TEMP_MIN_C <= self.temp <= TEMP_MAX_C:
            raise InvalidArgument(f"temp {self.temp} is outside {TEMP_MIN_C} to {TEMP_MAX_C} degrees")
        # The decoder's records, made once: every press of this state sends one of them.
        record = (
            0 if self.power else 1,
            self.temp - TEMP_MIN_C,
            MODES.index(self.mode),
            0,  # wind_dir: not read by the frame builder; 0 as the tool sends it
            FANS.index(self.fan),
        )
        object.__setattr__(self, "_records", (record + (0,), record + (1,)))

    def _status(self, key_code: int) -> _Status:
        """The decoder's ac_status for one press: the wind-fix key steps the position."""
        return self._records[key_code == AC_KEY_WIND_FIX]


def _check_carrier(carrier: int) -> int:
    """A carrier frequency in Hz, checked by the tool's own check of ``--carrier`` (given the
    value as its text, which reads back as the same number): InvalidArgument with the tool's
    sentence, naming ``carrier``."""
    if isinstance(carrier, bool) or not isinstance(carrier, int):
        raise TypeError(f"carrier must be an int (Hz), not {type(carrier).__name__}")
    _tolvane.check_carrier("carrier", int.__repr__(carrier))
    return carrier


def _check_unit(unit_us: float) -> float:
    """Microseconds per duration unit, checked by the tool's own check of ``--unit-us``:
    InvalidArgument with the tool's sentence, naming ``unit_us``."""
    if isinstance(unit_us, bool) or not isinstance(unit_us, (int, float)):
        raise TypeError(f"unit_us must be a number (microseconds), not {type(unit_us).__name__}")
    text = float.__repr__(unit_us) if isinstance(unit_us, float) else int.__repr__(unit_us)
    _tolvane.check_unit_us("unit_us", text)
    return float(unit_us)


def _slotted(cls: Any) -> Any:
    """The frozen dataclass again with its fields in slots instead of an instance dictionary, as
    ``dataclass(slots=True)`` makes it from Python 3.10 on: the extension module then fills a
    pressed Signal's fields directly. Pickling writes the fields in order."""
    names = tuple(f.name for f in dataclasses.fields(cls))
    body = dict(cls.__dict__)
    for name in names:
        body.pop(name, None)  # the defaults live in the generated __init__
    body.pop("__dict__", None)
    body.pop("__weakref__", None)
    body["__slots__"] = names

    def __getstate__(self: Any) -> Tuple[Any, ...]:
        return tuple(getattr(self, name) for name in names)

    def __setstate__(self: Any, state: Tuple[Any, ...]) -> None:
        for name, value in zip(names, state):
            object.__setattr__(self, name, value)

    body["__getstate__"] = __getstate__
    body["__setstate__"] = __setstate__
    return type(cls)(cls.__name__, cls.__bases__, body)


@_slotted
@dataclass(frozen=True)
class Signal:
    """What one key press produced.

    durations: mark, space, mark, ... as unsigned 16-bit ints (an ``array('H')``) in the binary's
    own unit (microseconds for the usual binaries); key and key_name: the key pressed; state: the
    AcState sent (None for remotes other than air conditioners); remote_name: the LIRC remote
    name, the binary's file name without its extension.

    The ``to_*`` methods give exactly what ``tolvane decode --format ...`` prints for this press,
    without the final line feed. carrier is in Hz, unit_us the number of microseconds per
    duration unit; when not given they are the remote card's (carrier_hz, unit_us), else 38000
    Hz and 1 microsecond, as the tool takes them.
    """

    key: int
    key_name: str
    durations: "array[int]"
    state: Optional[AcState] = None
    remote_name: str = ""
    carrier_hz: Optional[int] = None  # the remote card's, the default of to_pronto and to_lirc
    unit_us: Optional[float] = None  # the remote card's, the default of every to_* method

    def __len__(self) -> int:
        return len(self.durations)

    def __repr__(self) -> str:
        head = ", ".join(str(d) for d in self.durations[:4])
        more = ", ..." if len(self.durations) > 4 else ""
        return (
            f"Signal(key={self.key}, key_name={self.key_name!r}, "
            f"durations=[{head}{more}] ({len(self.durations)}), state={self.state!r})"
        )

    @property
    def fixed(self) -> Tuple[str, ...]:
        """The settings of the state that the binary sends its own value for, because the mode
        fixes them: "temp", "fan", both or none. ``to_json`` writes them as "fixed", as
        ``tolvane decode --format json`` does."""
        if self.state is None or not self.state.power:
            return ()
        temp, fan = getattr(self.state, "_fixed", (False, False))
        return ("temp",) * temp + ("fan",) * fan

    def _json_press(self) -> Tuple[int, Optional[_Status], "array[int]", bool, bool]:
        if self.state is None:
            return (self.key, None, self.durations, False, False)
        temp, fan = getattr(self.state, "_fixed", (False, False))
        return (self.key, self.state._status(self.key), self.durations, temp, fan)

    def to_raw(self) -> str:
        """The durations as "9000, 4500, 560, ..." (``--format raw``)."""
        return _tolvane.encode_raw(self.durations)

    def to_json(self) -> str:
        """One JSON object with key, state, count and durations (``--format json``); a
        temperature or wind speed that the mode fixes reads "fixed" (see ``fixed``)."""
        return _tolvane.encode_json([self._json_press()])

    def _carrier(self, carrier: Optional[int]) -> int:
        if carrier is None:
            carrier = self.carrier_hz if self.carrier_hz is not None else DEFAULT_CARRIER_HZ
        return _check_carrier(carrier)

    def _unit(self, unit_us: Optional[float]) -> float:
        if unit_us is None:
            unit_us = self.unit_us if self.unit_us is not None else 1.0
        return _check_unit(unit_us)

    def to_pronto(self, carrier: Optional[int] = None, unit_us: Optional[float] = None) -> str:
        """Learned Pronto hex at the carrier frequency in Hz (``--format pronto``)."""
        return _tolvane.encode_pronto(self.durations, self._carrier(carrier), self._unit(unit_us))

    def to_broadlink(self, unit_us: Optional[float] = None) -> str:
        """The Broadlink IR packet in base64 (``--format broadlink``)."""
        return _tolvane.encode_broadlink(self.durations, self._unit(unit_us))

    def to_lirc(
        self,
        carrier: Optional[int] = None,
        unit_us: Optional[float] = None,
        name: Optional[str] = None,
    ) -> str:
        """A LIRC remote block with this press as its one raw code (``--format lirc``)."""
        return signals_to_lirc([self], carrier=carrier, unit_us=unit_us, name=name)


def signals_to_json(signals: Iterable[Signal]) -> str:
    """Several presses as ``tolvane decode --format json`` prints several --key presses."""
    return _tolvane.encode_json([s._json_press() for s in signals])


def signals_to_lirc(
    signals: Iterable[Signal],
    carrier: Optional[int] = None,
    unit_us: Optional[float] = None,
    name: Optional[str] = None,
) -> str:
    """Several presses as one LIRC remote block, as ``tolvane decode --format lirc`` prints them.

    name: the remote's name; name, carrier and unit_us default to the first signal's remote's."""
    signals = list(signals)
    first = signals[0] if signals else Signal(0, "", array("H"))
    if name is None:
        name = first.remote_name
    return _tolvane.encode_lirc(
        name,
        [(s.key_name, s.durations) for s in signals],
        first._carrier(carrier),
        first._unit(unit_us),
    )


# ---- Capabilities ----

SWING_TYPE_NAMES = {0: "none", 2: "single", 3: "stepped"}
# The key functions (bit f - 1 of the solo mask is function f), named as press() names their keys
# (and as ``tolvane caps`` and recognition name them), and the key codes that press them.
KEY_FUNCTIONS: Tuple[Tuple[int, str, Tuple[int, ...]], ...] = (
    (1, "power", (0,)),
    (2, "mode", (1,)),
    (3, "temp-up", (2, 7)),
    (4, "temp-down", (3, 8)),
    (5, "fan", (9,)),
    (6, "swing", (10,)),
    (7, "wind-fix", (11,)),
)


@dataclass(frozen=True)
class TemperatureRange:
    """The temperatures of one mode: min_c and max_c are None when none can be set; banned_c
    lists the temperatures between them that cannot be set; fixed: the mode's temperature cannot
    be set at all."""

    fixed: bool
    min_c: Optional[int]
    max_c: Optional[int]
    banned_c: Tuple[int, ...]

    @property
    def allowed_c(self) -> Tuple[int, ...]:
        """Every temperature that can be set in this mode."""
        if self.min_c is None or self.max_c is None:
            return ()
        return tuple(t for t in range(self.min_c, self.max_c + 1) if t not in self.banned_c)


@dataclass(frozen=True)
class ModeCapabilities:
    """What one mode allows: supported is False when the binary disables the mode; wind_speeds
    are the fan names the mode takes; speed_fixed: the wind speed cannot be set in it."""

    mode: str
    index: int
    supported: bool
    wind_speeds: Tuple[str, ...]
    speed_fixed: bool
    temperature: TemperatureRange


@dataclass(frozen=True)
class SwingCapabilities:
    """The swing control: type 0 "none", 2 "single" (one position), 3 "stepped" (a swing
    position and wind_direction_positions fixed ones that the wind-fix key steps through)."""

    type: int
    type_name: str
    wind_direction_positions: int


@dataclass(frozen=True)
class SoloKey:
    """A key function sent alone: pressing it sends only its own setting. function is the key's
    name as press() takes it ("temp-up", "fan", "wind-fix", ...), function_id its number."""

    function: str
    function_id: int
    key_codes: Tuple[int, ...]


@dataclass(frozen=True)
class Capabilities:
    """An air conditioner's capabilities per mode, the facts of ``tolvane caps --json``."""

    category: int
    modes: Tuple[ModeCapabilities, ...]
    swing: SwingCapabilities
    solo_keys: Tuple[SoloKey, ...]

    def mode(self, name: str) -> ModeCapabilities:
        """The capabilities of the mode of that name ("cool", "heat", ...)."""
        return self.modes[_choice("mode", name, MODES)]

    @property
    def supported_modes(self) -> Tuple[str, ...]:
        return tuple(m.mode for m in self.modes if m.supported)

    def to_dict(self) -> Dict[str, Any]:
        """The document that ``tolvane caps --json`` prints, as Python values."""
        return {
            "category": self.category,
            "modes": [
                {
                    "mode": m.mode,
                    "index": m.index,
                    "supported": m.supported,
                    "wind_speeds": [{"index": FANS.index(w), "name": w} for w in m.wind_speeds],
                    "speed_fixed": m.speed_fixed,
                    "temperature": {
                        "fixed": m.temperature.fixed,
                        "min_c": m.temperature.min_c,
                        "max_c": m.temperature.max_c,
                        "banned_c": list(m.temperature.banned_c),
                    },
                }
                for m in self.modes
            ],
            "swing": dataclasses.asdict(self.swing),
            "solo_keys": [
                {"function": k.function, "function_id": k.function_id, "key_codes": list(k.key_codes)}
                for k in self.solo_keys
            ],
        }


_NO_INDEX = 0xFF


def _capabilities_of(q: Dict[str, Any]) -> Capabilities:
    """Capabilities from the raw query answers of the extension module."""
    modes: List[ModeCapabilities] = []
    for index, a in enumerate(q["modes"]):
        lo, hi = a["temp_min"], a["temp_max"]
        if lo != _NO_INDEX and hi != _NO_INDEX and lo <= hi:
            # The range gives its ends; a temperature between them can still be banned or be
            # missing from the binary's temperature tables.
            banned = tuple(i + TEMP_MIN_C for i in range(lo, hi + 1) if not a["allowed_temps"] >> i & 1)
            temp = TemperatureRange(a["temp_fixed"] == 1, lo + TEMP_MIN_C, hi + TEMP_MIN_C, banned)
        else:
            temp = TemperatureRange(a["temp_fixed"] == 1, None, None, ())
        modes.append(
            ModeCapabilities(
                mode=MODES[index],
                index=index,
                supported=bool(q["supported_modes"] >> index & 1),
                wind_speeds=tuple(FANS[w] for w in range(len(FANS)) if a["speeds"] >> w & 1),
                speed_fixed=a["speed_fixed"] == 1,
                temperature=temp,
            )
        )
    swing_type = q["swing_type"]
    positions = q["wind_direction_positions"]
    # 255 answers for a binary with no wind-direction positions at all: no fixed one either.
    if positions == 0xFF:
        positions = 0
    solo = q["solo_functions"]
    return Capabilities(
        category=1,
        modes=tuple(modes),
        swing=SwingCapabilities(swing_type, SWING_TYPE_NAMES.get(swing_type, "other"), positions),
        solo_keys=tuple(
            SoloKey(name, fid, codes) for fid, name, codes in KEY_FUNCTIONS if solo >> (fid - 1) & 1
        ),
    )


# ---- Recognition ----
# The extension module makes the Recognition, RecognizedPress and RecognizedState objects of a
# recognition itself, storing their fields straight into their slots, with these tables
# (_tolvane.Context.set_recognition_recipe).

# The key functions by the names of press(), for function ids 1 to 7.
FUNCTION_KEYS: Tuple[str, ...] = tuple(name for _, name, _ in KEY_FUNCTIONS)
RECOGNITION_RESULTS: Tuple[str, ...] = ("match", "no_match", "cut")  # by result number


@_slotted
@dataclass(frozen=True)
class RecognizedState:
    """The air-conditioner state a recognised frame carries; None for what the frame does not
    say (an "off" frame writes only the power, a solo key only its own setting). swing: True for
    the swing position, False for a fixed one (wind_position, 1 to positions - 1)."""

    power: Optional[bool]
    mode: Optional[str]
    temp: Optional[int]
    fan: Optional[str]
    swing: Optional[bool]
    wind_position: Optional[int]


@_slotted
@dataclass(frozen=True)
class RecognizedPress:
    """One recognised press: every key code that sends it, the toggle phase of a command-typed
    remote (None without one), and for an air conditioner the key function (a press() key name,
    None when the frame does not tell it) and the state; unmodelled_bits counts the frame bits
    that no setting writes and that differ from the default code; frames and first_frame say
    which frames of the capture it covers, copies how many whole copies of the press they hold
    (more than one for a held button)."""

    keys: Tuple[int, ...]
    toggle: Optional[int]
    function: Optional[str]
    state: Optional[RecognizedState]
    unmodelled_bits: int
    frames: int
    first_frame: int
    copies: int
    max_deviation_us: int

    def to_dict(self) -> Dict[str, Any]:
        """The match object of ``tolvane recognize --json``."""
        d: Dict[str, Any] = {"keys": list(self.keys)}
        if self.state is None:
            d["toggle"] = self.toggle
        else:
            st = self.state
            d["function"] = self.function
            d["state"] = {
                "power": None if st.power is None else ("on" if st.power else "off"),
                "mode": st.mode,
                "temp": st.temp,
                "fan": st.fan,
                "swing": None if st.swing is None else ("on" if st.swing else "off"),
                "wind_position": st.wind_position,
            }
            d["unmodelled_bits"] = self.unmodelled_bits
        d["copies"] = self.copies
        d["max_deviation_us"] = self.max_deviation_us
        return d


@_slotted
@dataclass(frozen=True)
class Recognition:
    """What a capture is to a binary: result "match", "no_match" or "cut" (nothing matched and a
    frame stops before its press does); the frames the capture splits into, the cut frames, the
    estimated mark excess of the receiver, and the presses recognised (more_matches beyond the
    room of the decoder's record). True when something matched."""

    result: str
    kind: str
    frames: int
    cut_frames: int
    mark_excess_us: int
    matches: Tuple[RecognizedPress, ...]
    more_matches: int

    def __bool__(self) -> bool:
        return self.result == "match"

    def to_dict(self) -> Dict[str, Any]:
        """The result object of ``tolvane recognize --json``, without its file."""
        return {
            "kind": self.kind,
            "frames": self.frames,
            "matches": [m.to_dict() for m in self.matches],
            "more_matches": self.more_matches,
        }
