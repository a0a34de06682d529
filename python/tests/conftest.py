"""Fixtures of the package's tests: the built tolvane tool, the C library through ctypes (the
reference the package is compared with), the bundled samples and binaries built for the tests.

CTest passes the places through the environment (tests/python.cmake): TOLVANE_CLI,
TOLVANE_LIBRARY, TOLVANE_SOURCE_DIR, TOLVANE_BUILD_DIR, TOLVANE_PYTHON_INSTALL_DIR."""

from __future__ import annotations

import copy
import ctypes
import json
import os
import subprocess
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

import pytest
from hypothesis import HealthCheck, settings

# No example database in the source tree, no deadline on a shared machine.
settings.register_profile(
    "tolvane",
    database=None,
    deadline=None,
    max_examples=60,
    suppress_health_check=[HealthCheck.too_slow],
)
settings.load_profile("tolvane")


def _env_path(name: str) -> Path:
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set (the tests run under CTest)")
    return Path(value)


SOURCE_DIR = Path(os.environ.get("TOLVANE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SAMPLES = SOURCE_DIR / "samples"
AC_SAMPLES = ["ac_sample.bin", "ac_bitfield.bin"]
COMMAND_SAMPLES = ["tv_sub1.bin", "box_sub2.bin"]


@pytest.fixture(scope="session")
def tool() -> Path:
    return _env_path("TOLVANE_CLI")


def run_tool(tool: Path, *args: str, check: bool = True) -> subprocess.CompletedProcess:
    return subprocess.run([str(tool), *args], capture_output=True, text=True, check=check)


# ---- The C library, called directly ----


class AcStatus(ctypes.Structure):
    _fields_ = [
        ("power", ctypes.c_uint32),
        ("temp", ctypes.c_uint32),
        ("mode", ctypes.c_uint32),
        ("wind_dir", ctypes.c_uint32),
        ("wind_speed", ctypes.c_uint32),
        ("reserved", ctypes.c_uint8 * 3),
        ("change_wind_direction", ctypes.c_uint8),
    ]


class CLibrary:
    """libtolvane's re-entrant entry points, with no diagnostics sink."""

    def __init__(self, path: Path) -> None:
        lib = ctypes.CDLL(str(path))
        lib.tolvane_ctx_new.restype = ctypes.c_void_p
        lib.tolvane_ctx_new.argtypes = [ctypes.c_void_p]
        lib.tolvane_ctx_free.argtypes = [ctypes.c_void_p]
        lib.tolvane_open_binary.restype = ctypes.c_uint8
        lib.tolvane_open_binary.argtypes = [
            ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint8, ctypes.c_char_p, ctypes.c_uint16
        ]
        lib.tolvane_decode.restype = ctypes.c_uint16
        lib.tolvane_decode.argtypes = [
            ctypes.c_void_p, ctypes.c_uint8, ctypes.POINTER(ctypes.c_uint16), ctypes.POINTER(AcStatus)
        ]
        self.lib = lib

    def presses(
        self,
        data: bytes,
        category: int,
        sub_cate: int,
        presses: Sequence[Tuple[int, Optional[Tuple[bool, str, int, str]]]],
    ) -> Optional[List[List[int]]]:
        """Opens the bytes in a fresh context and decodes the presses one after another; None
        when the open is refused. A state is (power on, mode, degrees, fan)."""
        from tolvane import FANS, MODES

        ctx = self.lib.tolvane_ctx_new(None)
        try:
            if self.lib.tolvane_open_binary(ctx, category, sub_cate, data, len(data)) != 0:
                return None
            out = []
            buf = (ctypes.c_uint16 * 2048)()
            for key, state in presses:
                st = None
                if state is not None:
                    power, mode, degrees, fan = state
                    st = AcStatus(
                        power=0 if power else 1,
                        temp=degrees - 16,
                        mode=MODES.index(mode),
                        wind_dir=0,
                        wind_speed=FANS.index(fan),
                        change_wind_direction=1 if key == 11 else 0,
                    )
                n = self.lib.tolvane_decode(ctx, key, buf, ctypes.byref(st) if st else None)
                out.append(list(buf[:n]))
            return out
        finally:
            self.lib.tolvane_ctx_free(ctx)


@pytest.fixture(scope="session")
def clib() -> CLibrary:
    return CLibrary(_env_path("TOLVANE_LIBRARY"))


# ---- Binaries ----


def _variants() -> Dict[str, Tuple[str, dict]]:
    """Descriptions derived from the samples, for binaries with other limits and swings."""
    ac = json.loads((SAMPLES / "ac_sample.json").read_text())
    limited = copy.deepcopy(ac)
    limited["mode_limits"] = {
        "cool": {"banned_temps_c": [20, 21, 30]},
        "heat": "disabled",
        "fan": {"banned_speeds": ["auto", "high"], "temp_fixed": True},
        "dry": {"speed_fixed": True},
    }
    limited["solo"] = ["power"]
    two_positions = copy.deepcopy(ac)
    two_positions["swing"] = {
        "positions": 2,
        "pairs": {"swing": [[2, "E0"]], "1": [[2, "20"]]},
    }
    two_positions["solo"] = ["swing", "wind_fix"]
    no_swing = copy.deepcopy(ac)
    no_swing["swing"] = {"type": "none"}
    box = json.loads((SAMPLES / "box_sub2.json").read_text())
    lsb_box = copy.deepcopy(box)
    for item in lsb_box["items"]:
        if "data" in item:
            item["data"]["order"] = "lsb"
    for d in (limited, two_positions, no_swing, lsb_box):
        d.pop("$schema", None)
    return {
        "box_lsb.bin": ("command", lsb_box),
        "ac_limited.bin": ("ac", limited),
        "ac_two_positions.bin": ("ac", two_positions),
        "ac_no_swing.bin": ("ac", no_swing),
    }


@pytest.fixture(scope="session")
def built_binaries(tool: Path, tmp_path_factory: pytest.TempPathFactory) -> Dict[str, Path]:
    """Binaries compiled by `tolvane compile` from variants of the sample descriptions."""
    out = tmp_path_factory.mktemp("built")
    paths = {}
    for name, (_, desc) in _variants().items():
        src = out / (name[:-4] + ".json")
        src.write_text(json.dumps(desc))
        run_tool(tool, "compile", str(src), "-o", str(out / name))
        paths[name] = out / name
    return paths


@pytest.fixture(scope="session")
def ac_binaries(built_binaries: Dict[str, Path]) -> Dict[str, Path]:
    """Every air-conditioner binary: the bundled ones and the built ones."""
    paths = {name: SAMPLES / name for name in AC_SAMPLES}
    paths.update({n: p for n, p in built_binaries.items() if n.startswith("ac_")})
    return paths


@pytest.fixture(scope="session")
def command_binaries(built_binaries: Dict[str, Path]) -> Dict[str, Path]:
    """Every command-typed binary: the bundled ones and the built one."""
    paths = {name: SAMPLES / name for name in COMMAND_SAMPLES}
    paths["box_lsb.bin"] = built_binaries["box_lsb.bin"]
    return paths
