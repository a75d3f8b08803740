#!/bin/sh
# Runs one Windows program under wine64 for CTest (its CROSSCOMPILING_EMULATOR):
#   wine-run.sh DEFAULT_WINEPREFIX PROGRAM [ARGUMENT...]
# A WINEPREFIX in the environment wins over DEFAULT_WINEPREFIX; scripts/windows/test.sh gives
# every run a fresh one. No display, no console input, no debug output, no Mono or Gecko
# installer when the prefix is created. The program's exit code is passed through.
set -eu
default_prefix=$1
shift
WINEPREFIX=${WINEPREFIX:-$default_prefix}
WINEDEBUG=${QUORBEL_WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  wine=$(command -v wine64) || { echo "wine64 not found" >&2; exit 127; }
fi
status=0
"$wine" "$@" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "wine-run.sh: $1 exited with code $status" >&2
fi
exit "$status"
