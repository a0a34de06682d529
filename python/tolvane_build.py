"""The build backend of the tolvane package (PEP 517), for ``pip install --no-build-isolation
./python`` under any CPython 3.8 or later that has pip: nothing beyond the standard library.

The extension module is built by the project's own CMake build, run on the source tree around
python/ for the interpreter that runs pip (``-DPython3_EXECUTABLE``), with ``TOLVANE_PYTHON=ON``
and only the module's target. The wheel is then written here: the Python layer of tolvane/, the
module, and the metadata. What the build needs comes from the system: cmake, a C++20 compiler,
the interpreter's own headers (Python.h), pybind11's headers and CMake files (Debian:
pybind11-dev), CLI11, nlohmann-json and zlib (libcli11-dev, nlohmann-json3-dev, zlib1g-dev).

Environment: CMAKE_BUILD_PARALLEL_LEVEL (build jobs, default 2), TOLVANE_CMAKE (the cmake to run).
"""

from __future__ import annotations

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent
NAME = "tolvane"
SUMMARY = "Infrared remote-control codes from remote-control binaries: the tolvane decoder for Python"
PACKAGE_FILES = ("__init__.py", "_model.py", "_remote.py", "_tool.py", "formats.py", "_tolvane.pyi", "py.typed")

_ConfigSettings = Optional[Dict[str, Any]]


def _version() -> str:
    """The version of pyproject.toml's [project] table."""
    text = (HERE / "pyproject.toml").read_text(encoding="utf-8")
    found = re.search(r'^version\s*=\s*"([^"]+)"', text, re.MULTILINE)
    if found is None:
        raise RuntimeError("pyproject.toml names no version")
    return found.group(1)


def _tag() -> str:
    """The wheel's tag for this interpreter: cp311-cp311-linux_x86_64 and the like."""
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{interpreter}-{interpreter}{getattr(sys, 'abiflags', '')}-{platform}"


def _dist_info() -> str:
    return f"{NAME}-{_version()}.dist-info"


def _metadata_files() -> List[Tuple[str, bytes]]:
    metadata = (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {_version()}\n"
        f"Summary: {SUMMARY}\n"
        "Requires-Python: >=3.8\n"
    )
    wheel = f"Wheel-Version: 1.0\nGenerator: tolvane_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n"
    return [("METADATA", metadata.encode()), ("WHEEL", wheel.encode())]


def get_requires_for_build_wheel(config_settings: _ConfigSettings = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: _ConfigSettings = None) -> str:
    target = Path(metadata_directory) / _dist_info()
    target.mkdir(parents=True, exist_ok=True)
    for name, data in _metadata_files():
        (target / name).write_bytes(data)
    return target.name


def _build_module() -> Path:
    """Runs the CMake build of the module for this interpreter; the module file it makes."""
    if not (SOURCE_DIR / "CMakeLists.txt").is_file():
        raise RuntimeError(f"{SOURCE_DIR}: not the tolvane source tree around python/")
    cmake = os.environ.get("TOLVANE_CMAKE") or shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("cmake not found (Debian: cmake)")
    build_dir = HERE / "build" / f"cmake-{_tag()}"
    configure = [
        cmake, "-S", str(SOURCE_DIR), "-B", str(build_dir),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DTOLVANE_PYTHON=ON",
        f"-DPython3_EXECUTABLE={sys.executable}",
        "-DBUILD_TESTING=OFF", "-DTOLVANE_JNI=OFF", "-DTOLVANE_BENCH=OFF",
    ]
    if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    subprocess.run([cmake, "--build", str(build_dir), "--target", "tolvane_python", "-j", jobs], check=True)
    suffix = sysconfig.get_config_var("EXT_SUFFIX") or ".so"
    built = build_dir / "python" / NAME / f"_tolvane{suffix}"
    if not built.is_file():
        raise RuntimeError(f"the build made no {built.name} in {built.parent}")
    return built


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def build_wheel(
    wheel_directory: str, config_settings: _ConfigSettings = None, metadata_directory: Optional[str] = None
) -> str:
    module = _build_module()
    files: List[Tuple[str, bytes]] = [(f"{NAME}/{f}", (HERE / NAME / f).read_bytes()) for f in PACKAGE_FILES]
    files.append((f"{NAME}/{module.name}", module.read_bytes()))
    info = _dist_info()
    files += [(f"{info}/{name}", data) for name, data in _metadata_files()]
    record = "".join(_record_line(name, data) + "\n" for name, data in files) + f"{info}/RECORD,,\n"
    files.append((f"{info}/RECORD", record.encode()))
    wheel_name = f"{NAME}-{_version()}-{_tag()}.whl"
    Path(wheel_directory).mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if name.endswith(module.suffix) else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    return wheel_name
