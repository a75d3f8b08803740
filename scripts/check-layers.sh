#!/usr/bin/env bash
# Checks the floors of src/ that the folder table of docs/internals.md ("Folders") states, bottom
# to top, over the #include "..." lines of src/: a file may include its own folder's headers and
# those of the folders listed before its own (the floors below, and on its own floor the folders
# above it in the table), so no include runs up and no two folders include each other. Fails too
# on a folder of src/ the table does not place, a row naming no folder of src/, and a file of
# src/ over 500 lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
table=docs/internals.md
max_lines=500
failed=0
fail() {
  echo "check-layers: $*" >&2
  failed=1
}

# The table rows: | floor | `folder/` | job |, in order.
declare -A floor_of rank_of
rank=0
last_floor=0
while IFS=$'\t' read -r floor folder; do
  rank=$((rank + 1))
  floor_of[$folder]=$floor
  rank_of[$folder]=$rank
  [ "$floor" -ge "$last_floor" ] || fail "$table lists floor $floor ($folder) after floor $last_floor"
  last_floor=$floor
  [ -d "src/$folder" ] || fail "$table places $folder/, which src/ does not have"
done < <(sed -nE 's/^\| *([0-9]+) *\| *`([a-z_]+)\/` *\|.*/\1\t\2/p' "$table")
[ "$rank" -gt 0 ] || { fail "no folder table found in $table"; exit 1; }

for dir in src/*/; do
  folder=$(basename "$dir")
  [ -n "${rank_of[$folder]:-}" ] || fail "src/$folder/ has no row in the folder table of $table"
done

while IFS= read -r file; do
  lines=$(wc -l <"$file")
  [ "$lines" -le "$max_lines" ] || fail "$file has $lines lines, more than $max_lines"
  folder=${file#src/}
  folder=${folder%%/*}
  own=${rank_of[$folder]:-}
  [ -n "$own" ] || continue
  while IFS=: read -r line target; do
    used=${target%%/*}
    theirs=${rank_of[$used]:-}
    # Includes of other folders (include/, OpenCV) are not floors of src/.
    [ -n "$theirs" ] && [ "$theirs" -gt "$own" ] || continue
    if [ "${floor_of[$used]}" -gt "${floor_of[$folder]}" ]; then
      fail "$file:$line includes $target, a floor above $folder/"
    else
      fail "$file:$line includes $target, listed after $folder/ on their floor"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' "$file" |
    sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(find src -type f | sort)

[ "$failed" -eq 0 ] || exit 1
echo "layers: ok ($rank folders, no include runs up, no file over $max_lines lines)"
