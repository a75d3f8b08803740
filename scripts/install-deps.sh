#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorbel needs, skipping those already
# present. Usage: scripts/install-deps.sh [extra-package ...]
# When another package manager holds apt's or dpkg's lock, waits for it (QUORBEL_APT_LOCK_WAIT
# seconds, default 900) instead of failing.
set -euo pipefail

# make: the install test builds its consumers with CMake's default generator.
packages=(g++ make cmake ninja-build binutils libopencv-core-dev libopencv-imgproc-dev
          libgtest-dev libbenchmark-dev pkg-config "$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
lock_wait="${QUORBEL_APT_LOCK_WAIT:-900}"

# apt-get waits for dpkg's front-end lock by itself (DPkg::Lock::Timeout), but not for the lock
# of its package lists, so a command that still fails on a lock is tried again until the wait
# is used up. Any other failure ends the script at once.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) output status
  while :; do
    status=0
    output=$("${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1) || status=$?
    if ((status == 0)); then
      return 0
    fi
    if ! grep -q 'Could not get lock\|Unable to lock' <<<"$output" || ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    echo "waiting for another package manager to release its lock" >&2
    sleep 5
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
