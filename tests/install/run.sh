#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a C program against it through the
# CMake package and through pkg-config.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/tolvane_test include/tolvane/tolvane.h lib/libtolvane.a lib/pkgconfig/tolvane.pc \
         lib/cmake/tolvane/tolvaneConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
ls "$prefix"/lib/libtolvane.so.1 >/dev/null

# The shared library exports only the entry points and carries the major version in its SONAME.
soname=$(readelf -d "$prefix/lib/libtolvane.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$soname" = "libtolvane.so.1" ] || { echo "unexpected SONAME: $soname"; exit 1; }
bad=$(nm -D --defined-only "$prefix/lib/libtolvane.so" | awk '{print $3}' | grep -Ev '^(dec_|tolvane_)' || true)
[ -z "$bad" ] || { echo "unexpected exports:"; echo "$bad"; exit 1; }

# CMake package, shared and static.
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/consumer/consumer"
"$work/consumer/consumer_static"

# pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc -o "$work/consumer_pc" "$here/consumer/main.c" $(pkg-config --cflags --libs tolvane)
LD_LIBRARY_PATH="$prefix/lib" "$work/consumer_pc"
echo "install consumers passed"
