#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the end-to-end example, which prints its
# tables and draws build/release/quorbel_demo.png. Arguments go to the example, for example
#   scripts/demo.sh --map my_map.npy --image my_image.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh libopencv-imgcodecs-dev
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
build/release/examples/quorbel_example --out build/release/quorbel_demo.png "$@"
