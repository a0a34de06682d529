"""Builds the extension module tolvane._tolvane with the project's own CMake build.

The package directory sits in the source tree (python/), and CMake is run on the tree around it
with TOLVANE_PYTHON=ON for the interpreter that runs pip, building only the module. Debian's
cmake, pybind11-dev (or python3-pybind11), python3-dev, libcli11-dev and nlohmann-json3-dev are
what it needs; build isolation is off (pip install --no-build-isolation ./python) because
everything comes from the system.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent.parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (SOURCE_DIR / "CMakeLists.txt").is_file():
            raise RuntimeError(f"{SOURCE_DIR}: not the tolvane source tree around python/")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("cmake not found (Debian: cmake)")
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
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 2, 6)))
        subprocess.run([cmake, "--build", str(build_dir), "--target", "tolvane_python", "-j", jobs],
                       check=True)
        built = next((build_dir / "python" / "tolvane").glob("_tolvane*.so"))
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[CMakeExtension("tolvane._tolvane")], cmdclass={"build_ext": CMakeBuild})
