#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the end-to-end example, which prints its
# tables and draws a picture: build/release/quorbel_demo.png unless --out names another file.
# Installs Debian's python3, python3-numpy, python3-pil (PNG maps) and python3-tqdm (the progress
# bar) too, so that the Python package and its command line run against the library built here
# (PYTHONPATH=bindings/python QUORBEL_LIBRARY=build/release/src/libQuorbel.so).
# Arguments go to the example (scripts/demo.sh --help lists them), for example
#   scripts/demo.sh --map my_map.npy --image my_image.png --out my_demo.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh libopencv-imgcodecs-dev python3 python3-numpy python3-pil python3-tqdm
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
out=(--out build/release/quorbel_demo.png)
for argument in "$@"; do
  if [ "$argument" = --out ]; then
    out=()
  fi
done
exec build/release/examples/quorbel_example "${out[@]}" "$@"
