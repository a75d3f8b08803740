#!/usr/bin/env bash
# Checks the folder floors of src/ (check-layers.sh), checks formatting with clang-format 14 and
# runs clang-tidy (bugprone, performance) on the library's sources, using the compile commands of
# the release build. clang-tidy's findings are shown in full; only its "N warnings generated"
# tallies are dropped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/check-layers.sh
scripts/install-deps.sh git clang-format clang-tidy

# The files git tracks: an empty list means something is wrong, never that all is well.
tracked() {
  local files
  files=$(git ls-files "$@")
  [ -n "$files" ] || { echo "lint: git lists no file matching $*" >&2; return 1; }
  printf '%s\n' "$files"
}

list=$(tracked '*.cpp' '*.hpp' '*.h' '*.c')
mapfile -t sources <<<"$list"
clang-format --dry-run --Werror "${sources[@]}"
echo "formatting: ok (${#sources[@]} files)"

[ -f build/release/compile_commands.json ] || scripts/build.sh build/release
list=$(tracked 'src/*.cpp')
mapfile -t library_sources <<<"$list"
printf '%s\n' "${library_sources[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build/release --quiet 2> >(grep -v ' warnings\? generated\.$' >&2)
echo "clang-tidy: ok (${#library_sources[@]} files)"
