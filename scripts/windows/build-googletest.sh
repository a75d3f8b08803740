#!/usr/bin/env bash
# Builds GoogleTest (with gmock) for 64-bit Windows from Debian's sources in /usr/src/googletest
# with the project's toolchain file, into a cache folder keyed by its version, the compiler and
# the options. Does nothing when that folder is complete. Prints the install prefix on stdout.
set -euo pipefail
# shellcheck source=scripts/windows/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

source_dir=/usr/src/googletest
[[ -f "$source_dir/CMakeLists.txt" ]] || die "$source_dir is missing: install googletest"
version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  -Dgtest_disable_pthreads=OFF
)
key_material=$(printf '%s\n' "${options[@]}"; cat "$QUORBEL_TOOLCHAIN_FILE")
prefix="$QUORBEL_CACHE/googletest-$version-$(compiler_id)-$(short_hash <<<"$key_material")"
marker="$prefix/.quorbel-complete"

lock_cache googletest
if [[ -f "$marker" ]]; then
  log "GoogleTest $version for Windows: cached in $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-googletest.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
log "building GoogleTest $version for Windows"
start=$SECONDS
cmake -S "$source_dir" -B "$work" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QUORBEL_TOOLCHAIN_FILE" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; die "configuring GoogleTest failed"; }
cmake --build "$work" --parallel "$QUORBEL_JOBS" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; die "building GoogleTest failed"; }
cmake --install "$work" >"$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log" >&2; die "installing GoogleTest failed"; }
# Written last: a prefix without it is an interrupted build and is redone.
printf 'googletest %s\ncompiler %s\n' "$version" "$(compiler_id)" >"$marker"
log "GoogleTest built in $((SECONDS - start)) s: $prefix"
printf '%s\n' "$prefix"
