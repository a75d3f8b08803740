# shellcheck shell=bash disable=SC2034
# Settings and helpers shared by the Windows cross-build scripts. Sourced, not run.

QUORBEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QUORBEL_TRIPLET=x86_64-w64-mingw32
QUORBEL_TOOLCHAIN_FILE="$QUORBEL_ROOT/cmake/toolchain-mingw-w64-x86_64.cmake"
# Built dependencies live outside the clone so that fresh clones and clean builds reuse them.
QUORBEL_CACHE=${QUORBEL_CACHE:-/var/cache/quorbel}
QUORBEL_JOBS=${QUORBEL_JOBS:-$(nproc)}
QUORBEL_WINESERVER=/usr/lib/wine/wineserver64

# Debian packages of the cross-build and its tests, on top of those of scripts/install-deps.sh.
# wine64-preloader reserves Windows' fixed addresses before anything else is mapped; without it a
# program now and then fails to start ("failed to map the shared user data: c0000018").
QUORBEL_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine64-preloader
  googletest dpkg-dev
)

log() {
  printf '[quorbel-windows] %s\n' "$*" >&2
}

die() {
  log "error: $*"
  exit 1
}

# Runs a command with its output in a temporary log, shown (its end) only when the command fails.
quietly() {
  local output status=0
  output=$(mktemp)
  "$@" >"$output" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 60 "$output" >&2
    rm -f "$output"
    die "failed ($status): $*"
  fi
  rm -f "$output"
}

# Runs a command as root: directly when root, else through sudo.
as_root() {
  if ((EUID == 0)); then
    "$@"
  else
    command -v sudo >/dev/null || die "not root and no sudo for: $*"
    sudo "$@"
  fi
}

# A short identifier of the cross compiler: its Debian package version, or its own version
# string when it did not come from a package.
compiler_id() {
  local version
  version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null) ||
    version=$("$QUORBEL_TRIPLET-g++-posix" -dumpfullversion)
  printf 'mingw-gcc-%s' "$version" | tr -c 'A-Za-z0-9.+_\n-' '_'
}

# The first 12 hex digits of the SHA-256 of the standard input.
short_hash() {
  sha256sum | cut -c1-12
}

# Holds an exclusive lock on a file of the cache for the rest of the calling process, so that two
# runs at once do not build into the same folder.
lock_cache() {
  if ! mkdir -p "$QUORBEL_CACHE" 2>/dev/null; then
    as_root mkdir -p "$QUORBEL_CACHE"
    as_root chown "$(id -u):$(id -g)" "$QUORBEL_CACHE"
  fi
  exec 9>"$QUORBEL_CACHE/.lock-$1"
  flock 9
}
