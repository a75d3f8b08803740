#!/usr/bin/env bash
# Cross-builds the library, its tests and the example for 64-bit Windows with mingw-w64 and runs
# the test suite under wine64 through CTest, including the byte-for-byte comparison of the
# identity dump with that of a native Linux build. Installs the Debian packages it needs, and
# builds OpenCV and GoogleTest for Windows when they are not cached (scripts/build-opencv.sh windows,
# scripts/windows/build-googletest.sh).
#
#   scripts/windows/test.sh
#
# Build folders: build/windows (QUORBEL_WINDOWS_BUILD) and, for the native side of the identity
# comparison, build/release when scripts/test.sh has made it, else build/linux-identity
# (QUORBEL_LINUX_BUILD). Cache: /var/cache/quorbel (QUORBEL_CACHE). Safe to run again: only what
# is missing is installed, built or rebuilt.
set -euo pipefail
# shellcheck source=scripts/windows/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$QUORBEL_ROOT"
start=$SECONDS
windows_build=${QUORBEL_WINDOWS_BUILD:-$QUORBEL_ROOT/build/windows}
linux_build=${QUORBEL_LINUX_BUILD:-}
if [[ -z "$linux_build" ]]; then
  linux_build=$QUORBEL_ROOT/build/linux-identity
  [[ -f "$QUORBEL_ROOT/build/release/CMakeCache.txt" ]] && linux_build=$QUORBEL_ROOT/build/release
fi

# One run at a time per build folder.
mkdir -p "$(dirname "$windows_build")"
exec 8>"$windows_build.lock"
flock 8

log "packages"
quietly scripts/install-deps.sh "${QUORBEL_WINDOWS_PACKAGES[@]}"

opencv_prefix=$(scripts/build-opencv.sh windows)
googletest_prefix=$(scripts/windows/build-googletest.sh)

# The native side of the identity comparison: only the library and the identity program are
# built, in an existing build folder as it is configured.
log "Linux build of the identity program in $linux_build"
if [[ ! -f "$linux_build/CMakeCache.txt" ]]; then
  quietly cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORBEL_WARNINGS_AS_ERRORS=ON
fi
quietly cmake --build "$linux_build" --parallel "$QUORBEL_JOBS" --target quorbel_identity

log "Windows build in $windows_build"
quietly cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$QUORBEL_TOOLCHAIN_FILE" -DQUORBEL_WARNINGS_AS_ERRORS=ON \
  -DQUORBEL_OPENCV_PREFIX="$opencv_prefix" -DGTest_DIR="$googletest_prefix/lib/cmake/GTest" \
  -DQUORBEL_IDENTITY_REFERENCE="$linux_build/tests/identity/quorbel_identity"
quietly cmake --build "$windows_build" --parallel "$QUORBEL_JOBS"

# A fresh wine prefix for this run, and one persistent wine server for the whole run, started
# before the prefix is created: wine's system processes (services.exe and the like) then start
# once, from wineboot, and live until the end. Left to come and go, they are started again by
# whichever test program runs first after they stopped and hold its output pipe open, so that
# CTest waits seconds for them. Everything of this prefix is ended at the end.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-wine.XXXXXX")
export WINEPREFIX
cleanup() {
  "$QUORBEL_WINESERVER" -k 2>/dev/null || true
  "$QUORBEL_WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset DISPLAY WAYLAND_DISPLAY
log "wine prefix $WINEPREFIX"
"$QUORBEL_WINESERVER" -p
scripts/windows/wine-run.sh "$WINEPREFIX" wineboot --init >/dev/null 2>&1

log "tests under wine64"
ctest --test-dir "$windows_build" --output-on-failure --parallel "$QUORBEL_JOBS" </dev/null

dll="$windows_build/bin/Quorbel.dll"
imports=$("$QUORBEL_TRIPLET-objdump" -p "$dll" | awk '/DLL Name:/ { printf "%s ", $3 }')
log "$dll: $(stat -c %s "$dll") bytes, imports ${imports% }"
log "done in $((SECONDS - start)) s"
