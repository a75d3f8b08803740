#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the end-to-end example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
build/release/examples/quorbel_example "$@"
