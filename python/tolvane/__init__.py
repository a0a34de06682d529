"""tolvane: infrared remote-control codes from remote-control binaries.

    >>> import tolvane
    >>> with tolvane.Remote.open("samples/ac_sample.bin") as ac:
    ...     signal = ac.press("power", tolvane.AcState(mode="heat", temp=26))
    ...     print(signal.to_broadlink())

``Remote.open`` loads one binary (an air conditioner's status-typed binary, or a command-typed
binary of any other remote) into a decoder context of its own; ``Remote.press`` turns a key press
into a ``Signal`` of mark/space durations, which writes itself in the formats of
``tolvane decode``; ``Remote.capabilities`` tells what an air conditioner supports per mode.
"""

from . import formats
from ._model import (
    AC_KEYS,
    FANS,
    MODES,
    AcState,
    BinaryRefused,
    Capabilities,
    Card,
    CardError,
    DecodeFailed,
    FormatError,
    InvalidArgument,
    ModeCapabilities,
    RecognizedPress,
    RecognizedState,
    Recognition,
    Signal,
    SoloKey,
    SwingCapabilities,
    TemperatureRange,
    TolvaneError,
    read_card,
    signals_to_json,
    signals_to_lirc,
)
from ._remote import Remote
from ._tolvane import IR_TIME_CAPACITY, version

__version__: str = version()  # the decoder's version text

# The public classes are shown as tolvane's, wherever they are defined.
for _cls in (AcState, BinaryRefused, Capabilities, Card, CardError, DecodeFailed, FormatError, InvalidArgument,
             ModeCapabilities, RecognizedPress, RecognizedState, Recognition, Remote, Signal,
             SoloKey, SwingCapabilities, TemperatureRange, TolvaneError):
    _cls.__module__ = __name__
del _cls

__all__ = [
    "AC_KEYS",
    "FANS",
    "MODES",
    "IR_TIME_CAPACITY",
    "AcState",
    "BinaryRefused",
    "Capabilities",
    "Card",
    "CardError",
    "DecodeFailed",
    "FormatError",
    "InvalidArgument",
    "ModeCapabilities",
    "RecognizedPress",
    "RecognizedState",
    "Recognition",
    "Remote",
    "Signal",
    "SoloKey",
    "SwingCapabilities",
    "TemperatureRange",
    "TolvaneError",
    "formats",
    "read_card",
    "signals_to_json",
    "signals_to_lirc",
]
