#!/usr/bin/env bash
# Checks formatting with clang-format 14 and runs clang-tidy (bugprone, performance) on the
# library's sources, using the compile commands of the release build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh clang-format clang-tidy

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')
clang-format --dry-run --Werror "${sources[@]}"
echo "formatting: ok"

[ -f build/release/compile_commands.json ] || scripts/build.sh build/release
mapfile -t library_sources < <(git ls-files 'src/*.cpp')
printf '%s\n' "${library_sources[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build/release --quiet 2>/dev/null
echo "clang-tidy: ok"
