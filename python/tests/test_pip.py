"""`pip install --no-build-isolation ./python` with Debian's build tools, into a fresh virtual
environment that sees the system's packages, from a copy of the source tree: nothing fetched."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

import pytest

from conftest import SAMPLES, SOURCE_DIR

TREE = ["CMakeLists.txt", "cmake", "core", "cli", "python", "docs"]


def test_pip_installs_the_package_without_build_isolation(tmp_path):
    if shutil.which("cmake") is None:
        pytest.skip("cmake not on PATH")
    src = tmp_path / "src"
    src.mkdir()
    for name in TREE:
        (shutil.copytree if (SOURCE_DIR / name).is_dir() else shutil.copy)(SOURCE_DIR / name, src / name)
    venv = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip("no venv module (Debian: python3-venv): " + made.stderr[-200:])
    python = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(src / "python")],
        capture_output=True, text=True, env=env)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    session = (
        "import sys, importlib.metadata, tolvane\n"
        "print(tolvane.__file__)\n"
        "print(importlib.metadata.version('tolvane') == tolvane.__version__)\n"
        "with tolvane.Remote.open(sys.argv[1]) as ac:\n"
        "    print(ac.press('power', tolvane.AcState(mode='heat', temp=26)).to_broadlink())\n"
    )
    out = subprocess.run([python, "-c", session, str(SAMPLES / "ac_sample.bin")], check=True,
                         capture_output=True, text=True, env=env, cwd=tmp_path).stdout.splitlines()
    assert out[0].startswith(str(venv)) and out[1] == "True"
    import tolvane

    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        assert out[2] == ac.press("power", tolvane.AcState(mode="heat", temp=26)).to_broadlink()
