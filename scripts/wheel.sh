#!/usr/bin/env bash
# Builds the Python wheel of the quorbel package with the shared library inside (Debian's
# setuptools, wheel and build, without a package index) into build/dist, and prints its path.
# Installs only what the wheel's build needs (the compiler, CMake, Ninja and the Python build
# tools: no test frameworks) and builds only the library, in build/wheel, with the bundled
# OpenCV, so the wheel needs no OpenCV. Prints nothing else unless a step fails, when the end of
# that step's output goes to stderr.
#   scripts/wheel.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/common.sh
source scripts/common.sh
quietly scripts/install-deps.sh --library python3 python3-setuptools python3-wheel python3-build \
  python3-numpy
out="$root/build/dist"
mkdir -p "$out"
rm -rf bindings/python/build
# A failed build ends in a Python traceback of some 60 lines: its cause, CMake's or the
# compiler's message, is above it.
QUORBEL_QUIET_LINES=300 quietly /usr/bin/python3 -m build --wheel --no-isolation --outdir "$out" \
  bindings/python
version=$(/usr/bin/python3 -c \
  'import runpy, sys; print(runpy.run_path(sys.argv[1])["__version__"])' \
  bindings/python/quorbel/_version.py)
wheel="$out/quorbel-$version-py3-none-linux_x86_64.whl"
[[ -f "$wheel" ]] || die "no wheel at $wheel"
printf '%s\n' "$wheel"
