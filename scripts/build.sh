#!/usr/bin/env bash
# Configures and builds one flavour of the project.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments ...]
# QUORBEL_BUILD_TARGET, when set, builds that one target instead of everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$1"
shift
cmake -S "$root" -B "$build_dir" -G Ninja -DQUORBEL_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$build_dir" --parallel ${QUORBEL_BUILD_TARGET:+--target "$QUORBEL_BUILD_TARGET"}
