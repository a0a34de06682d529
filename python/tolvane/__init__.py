"""tolvane: infrared remote-control codes from remote-control binaries.

    >>> import tolvane
    >>> with tolvane.Remote.open("samples/ac_sample.bin") as ac:
    ...     signal = ac.press("power", tolvane.AcState(mode="heat", temp=26))
    ...     print(signal.to_broadlink())

``Remote.open`` loads one binary (an air conditioner's status-typed binary, or a command-typed
binary of any other remote) into a decoder context of its own; ``Remote.press`` turns a key press
into a ``Signal`` of mark/space durations, which writes itself in the formats of
``tolvane decode``; ``Remote.capabilities`` tells what an air conditioner supports per mode. ``learn`` learns
binaries from learned codes as ``tolvane learn`` does, and ``Catalog`` searches a catalogue of
remotes and identifies a captured press through it, as ``tolvane catalog`` does.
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
from ._tool import (
    Catalog,
    CatalogButton,
    CatalogError,
    CatalogMatch,
    CatalogRemote,
    CatalogWarning,
    Learned,
    LearnError,
    learn,
)
from ._tolvane import IR_TIME_CAPACITY, version

__version__: str = version()  # the decoder's version text

# The public classes are shown as tolvane's, wherever they are defined.
for _cls in (AcState, BinaryRefused, Capabilities, Card, CardError, Catalog, CatalogButton, CatalogError,
             CatalogMatch, CatalogRemote, CatalogWarning, DecodeFailed, FormatError, InvalidArgument, Learned,
             LearnError, ModeCapabilities, RecognizedPress, RecognizedState, Recognition, Remote, Signal,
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
    "Catalog",
    "CatalogButton",
    "CatalogError",
    "CatalogMatch",
    "CatalogRemote",
    "CatalogWarning",
    "DecodeFailed",
    "FormatError",
    "InvalidArgument",
    "Learned",
    "LearnError",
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
    "learn",
    "read_card",
    "signals_to_json",
    "signals_to_lirc",
]
