# shellcheck shell=bash disable=SC2034
# Settings and helpers shared by the Windows cross-build scripts. Sourced, not run.
QUORBEL_LOG_TAG=quorbel-windows
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

QUORBEL_TRIPLET=x86_64-w64-mingw32
QUORBEL_TOOLCHAIN_FILE="$QUORBEL_ROOT/cmake/toolchain-mingw-w64-x86_64.cmake"
QUORBEL_WINESERVER=/usr/lib/wine/wineserver64

# Debian packages of the cross-build and its tests, on top of those of scripts/install-deps.sh.
# wine64-preloader reserves Windows' fixed addresses before anything else is mapped; without it a
# program now and then fails to start ("failed to map the shared user data: c0000018").
QUORBEL_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine64-preloader
  googletest dpkg-dev
)

# A short identifier of the cross compiler: its Debian package version, or its own version
# string when it did not come from a package.
compiler_id() {
  local version
  version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null) ||
    version=$("$QUORBEL_TRIPLET-g++-posix" -dumpfullversion)
  printf 'mingw-gcc-%s' "$version" | tr -c 'A-Za-z0-9.+_\n-' '_'
}
