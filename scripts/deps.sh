#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing (as root, or through sudo).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          clang clang-tidy clang-format libclang-rt-14-dev valgrind openjdk-17-jdk-headless junit4
          libcli11-dev nlohmann-json3-dev libxml2-utils lirc lirc-compat-remotes shellcheck
          python3-dev pybind11-dev python3-pybind11 python3-pytest python3-hypothesis
          python3-setuptools python3-wheel python3-pip python3-venv)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
