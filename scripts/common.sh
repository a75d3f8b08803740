# shellcheck shell=bash disable=SC2034
# Settings and helpers shared by the scripts that build dependencies. Sourced, not run.

QUORBEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Built dependencies live outside the clone so that fresh clones and clean builds reuse them.
QUORBEL_CACHE=${QUORBEL_CACHE:-/var/cache/quorbel}
QUORBEL_JOBS=${QUORBEL_JOBS:-$(nproc)}
QUORBEL_LOG_TAG=${QUORBEL_LOG_TAG:-quorbel}

log() {
  printf '[%s] %s\n' "$QUORBEL_LOG_TAG" "$*" >&2
}

die() {
  log "error: $*"
  exit 1
}

# Runs a command with its output in a temporary log, shown (its last QUORBEL_QUIET_LINES lines,
# default 60) only when the command fails.
quietly() {
  local output status=0
  output=$(mktemp)
  "$@" >"$output" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n "${QUORBEL_QUIET_LINES:-60}" "$output" >&2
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

# Runs apt-get as root. apt-get waits for dpkg's front-end lock by itself (DPkg::Lock::Timeout),
# but not for the lock of its package lists, so a command that still fails on a lock is tried
# again until QUORBEL_APT_LOCK_WAIT seconds (default 900) are used up. Any other failure is
# returned at once.
apt_get() {
  local lock_wait="${QUORBEL_APT_LOCK_WAIT:-900}"
  local deadline=$((SECONDS + lock_wait)) output status
  while :; do
    status=0
    output=$(DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout="$lock_wait" \
      "$@" 2>&1) || status=$?
    if ((status == 0)); then
      return 0
    fi
    if ! grep -q 'Could not get lock\|Unable to lock' <<<"$output" || ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    log "waiting for another package manager to release its lock"
    sleep 5
  done
}
