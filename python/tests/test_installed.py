"""The package as a user gets it: `cmake --install` into a fresh prefix, then imported by a
clean interpreter from the prefix's Python directory, not from the build tree."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SAMPLES

SESSION = """
import sys, tolvane
print(tolvane.__file__)
with tolvane.Remote.open(sys.argv[1]) as ac:
    caps = ac.capabilities()
    print(caps.supported_modes)
    print(ac.press("power", tolvane.AcState(mode="heat", temp=26)).to_broadlink())
"""


def test_the_installed_package_imports_and_decodes(tmp_path):
    build = os.environ.get("TOLVANE_BUILD_DIR")
    site_dir = os.environ.get("TOLVANE_PYTHON_INSTALL_DIR")
    if not build or not site_dir:
        pytest.skip("TOLVANE_BUILD_DIR and TOLVANE_PYTHON_INSTALL_DIR are set by CTest")
    cmake = os.environ.get("TOLVANE_CMAKE", "cmake")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    site = prefix / site_dir
    for f in ("__init__.py", "_model.py", "_remote.py", "_tool.py", "formats.py", "_tolvane.pyi", "py.typed"):
        assert (site / "tolvane" / f).is_file(), f
    # -I: no PYTHONPATH, no user site, no current directory; the prefix's directory is added as
    # a site directory, as the interpreter adds its own.
    code = f"import site; site.addsitedir({str(site)!r})\n" + SESSION
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    out = subprocess.run([sys.executable, "-I", "-c", code, str(SAMPLES / "ac_sample.bin")],
                         check=True, capture_output=True, text=True, env=env).stdout.splitlines()
    assert Path(out[0]).resolve() == (site / "tolvane" / "__init__.py").resolve()
    assert out[1] == "('cool', 'heat', 'auto', 'fan', 'dry')"
    import tolvane

    with tolvane.Remote.open(SAMPLES / "ac_sample.bin") as ac:
        assert out[2] == ac.press("power", tolvane.AcState(mode="heat", temp=26)).to_broadlink()
    # The installed module needs no library of the prefix: the decoder is linked into it.
    module = next((site / "tolvane").glob("_tolvane*.so"))
    needed = subprocess.run(["readelf", "-d", str(module)], capture_output=True, text=True).stdout
    assert "libtolvane" not in needed
