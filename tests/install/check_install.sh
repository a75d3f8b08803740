#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then builds and runs the consumers against it
# through find_package(Quorbel) and through pkg-config, in C and in C++.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build_dir="$1" source_dir="$2" work="$3"
rm -rf "$work"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

libdir="$(dirname "$(find "$prefix" -name 'libQuorbel.so' | head -n 1)")"
for link in libQuorbel.so libQuorbel.so.1; do
  [ -L "$libdir/$link" ] || { echo "missing SONAME link $link"; exit 1; }
done
export LD_LIBRARY_PATH="$libdir"

cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer_c"
"$work/consumer/consumer_cpp"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -o "$work/pc_c" "$source_dir/consumer.c" $(pkg-config --cflags --libs quorbel)
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/pc_cpp" "$source_dir/consumer.cpp" $(pkg-config --cflags --libs quorbel)
"$work/pc_c"
"$work/pc_cpp"
