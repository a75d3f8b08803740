#!/usr/bin/env bash
# Builds the Python wheel of the quorbel package with the shared library inside (Debian's
# setuptools, wheel and build, without a package index) into build/dist, and prints its path.
# The library is built in build/wheel with the bundled OpenCV, so the wheel needs no OpenCV.
#   scripts/wheel.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh python3 python3-setuptools python3-wheel python3-build python3-numpy >&2
out="$root/build/dist"
mkdir -p "$out"
rm -rf bindings/python/build
/usr/bin/python3 -m build --wheel --no-isolation --outdir "$out" bindings/python >&2
version=$(/usr/bin/python3 -c \
  'import runpy, sys; print(runpy.run_path(sys.argv[1])["__version__"])' \
  bindings/python/quorbel/_version.py)
wheel="$out/quorbel-$version-py3-none-linux_x86_64.whl"
[[ -f "$wheel" ]] || { echo "no wheel at $wheel" >&2; exit 1; }
printf '%s\n' "$wheel"
