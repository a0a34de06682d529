#!/usr/bin/env bash
# CI step: the Python package type-checked with mypy --strict (the settings in
# python/pyproject.toml) and linted with flake8 (python/.flake8): the package, its build
# backend, its tests and bench/python_press.py. Debian's mypy and flake8 (scripts/deps.sh
# installs them).
set -euo pipefail
cd "$(dirname "$0")/../python"
for tool in mypy flake8; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian package $tool)"; exit 1; }
done
# The extension module's stub (tolvane/_tolvane.pyi) stands for the module: no build needed.
mypy --cache-dir=/dev/null tolvane tolvane_build.py ../bench/python_press.py
flake8 tolvane tolvane_build.py tests ../bench/python_press.py
echo "python: mypy --strict and flake8 clean"
