# shellcheck shell=bash
# Sourced by the scripts (after scripts/deps.sh): finds the JDK for CMake's FindJNI, and gives
# release_build.
if [ -z "${JAVA_HOME:-}" ] && command -v javac >/dev/null 2>&1; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi

# Configures the release preset and builds the named targets in build/release.
release_build() {
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target "$@"
}
