#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorbel needs, skipping those already
# present. Usage: scripts/install-deps.sh [--library] [extra-package ...]
#   --library  only what building the library alone needs (the Python wheel's build), without
#              the test suite's and the benchmarks' packages
# When another package manager holds apt's or dpkg's lock, waits for it (QUORBEL_APT_LOCK_WAIT
# seconds, default 900) instead of failing.
set -euo pipefail

# dpkg-dev and zlib1g-dev: OpenCV core and imgproc are built from Debian's source package and
# linked into the library (scripts/build-opencv.sh), with zlib's static library.
packages=(g++ cmake ninja-build binutils dpkg-dev zlib1g-dev)
if [ "${1:-}" = --library ]; then
  shift
else
  # make: the install test builds its consumers with CMake's default generator.
  packages+=(make libgtest-dev libbenchmark-dev pkg-config)
fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
