#!/usr/bin/env bash
# Runs commands on a pristine Debian 12, as a new user would: a minimal root (debootstrap minbase
# of bookworm, from the mirror this machine's apt sources name) with a clean clone of this
# repository's committed HEAD at /project, entered with chroot as root with /proc, /sys and /dev
# mounted. Each command runs with bash in /project with a minimal environment and no input; the
# first that fails ends the run with its status.
#
# Usage (as root): scripts/pristine-debian.sh [--file PATH]... [--readme] [--python-readme]
#                 ['command' ...]
#   --file PATH      copies PATH into /input/ of the root before the commands run
#   --readme         runs the set-up commands of the README's first sh block, exactly as written
#   --python-readme  runs the install commands of bindings/python/README.md (every sh block of
#                    its Installing section), exactly as written, then imports the installed
#                    package from outside the checkout
# The options and commands run in the order given, all in the one root.
#
# Only the freshly bootstrapped base root is cached, as a tarball under
# ${QUORBEL_CACHE:-/var/cache/quorbel}/pristine; every run unpacks it anew, so no installed
# package or build tree outlives a run. The root and its mounts are removed on every exit path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cache="${QUORBEL_CACHE:-/var/cache/quorbel}/pristine"
suite=bookworm

die() {
  echo "pristine-debian: $*" >&2
  exit 1
}

# The commands of the ```sh blocks of a markdown file, comments and blank lines dropped: the
# first block, or with a section title every block of that section.
sh_blocks() {
  awk -v section="${2:-}" '
    /^## / { if (section != "") insection = ($0 == "## " section) }
    /^```sh$/ && (section == "" || insection) { inside = 1; next }
    inside && /^```/ { inside = 0; if (section == "") exit; next }
    inside { sub(/[ \t]*#.*/, ""); if ($0 != "") print }' "$1"
}

files=() commands=()
while (($#)); do
  case "$1" in
    --file) [ $# -ge 2 ] || die "--file needs a path"; files+=("$(realpath "$2")"); shift 2 ;;
    --readme)
      mapfile -t readme < <(sh_blocks "$repo/README.md")
      [ ${#readme[@]} -gt 0 ] || die "no sh block in README.md"
      commands+=("${readme[@]}")
      shift ;;
    --python-readme)
      mapfile -t readme < <(sh_blocks "$repo/bindings/python/README.md" Installing)
      [ ${#readme[@]} -gt 0 ] || die "no sh block under Installing in bindings/python/README.md"
      # The package as installed, with no checkout on the path: the library it carries is found.
      commands+=("${readme[@]}" "cd / && /project/venv/bin/python -c 'import quorbel; path = quorbel.library()._name; assert path.startswith(\"/project/venv/\"), path; print(path)'")
      shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) commands+=("$1"); shift ;;
  esac
done
[ ${#commands[@]} -gt 0 ] || die "no command given"
[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mounts need it)"

# The first deb mirror of this machine's own sources for the suite, deb822 or one-line format.
machine_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function flush() { if (deb && ours && uri != "") { print uri; found = 1; exit } deb = ours = 0; uri = "" }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) ours = 1 }
      END { if (!found) flush() }' "$file"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v suite="$suite" '$1 == "deb" { for (i = 2; i < NF; i++) { if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; continue }
      if ($(i + 1) == suite) print $i; break } }'
}

base_tarball() {
  local mirror tarball
  mirror=$(machine_mirror | head -n 1)
  [ -n "$mirror" ] || die "no deb source for $suite in this machine's apt sources"
  # The suffix counts changes to how the root is laid out, so an older cached root is not reused.
  tarball="$cache/$suite-minbase-$(printf '%s' "$mirror" | sha256sum | cut -c1-12)-2.tar"
  if [ ! -f "$tarball" ]; then
    command -v debootstrap >/dev/null || "$repo/scripts/install-deps.sh" debootstrap >&2
    mkdir -p "$cache"
    local staging="$cache/staging.$$"
    rm -rf "$staging"
    echo "pristine-debian: bootstrapping $suite (minbase) from $mirror" >&2
    if ! debootstrap --variant=minbase "$suite" "$staging" "$mirror" >"$cache/debootstrap.log" 2>&1; then
      tail -n 20 "$cache/debootstrap.log" >&2
      rm -rf "$staging"
      die "debootstrap failed"
    fi
    # The machine's own apt sources (mirrors, security updates, keyrings named by path) beside
    # the sources.list debootstrap writes, as on a machine installed this way.
    cp /etc/apt/sources.list "$staging/etc/apt/" 2>/dev/null || true
    cp /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
      "$staging/etc/apt/sources.list.d/" 2>/dev/null || true
    tar -C "$staging" -cf "$tarball.partial" . && mv "$tarball.partial" "$tarball"
    rm -rf "$staging"
  fi
  printf '%s\n' "$tarball"
}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
tarball=$(base_tarball)
flock -u 9

root=$(mktemp -d /var/tmp/quorbel-pristine.XXXXXX)
# Ends what still runs inside the root, detaches its mounts, and removes it; never descends into
# a mount that could not be detached.
cleanup() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  local mount
  for mount in dev sys proc; do
    umount -R "$root/$mount" 2>/dev/null || umount -R -l "$root/$mount" 2>/dev/null || true
  done
  if grep -q " $root/" /proc/self/mountinfo; then
    echo "pristine-debian: mounts remain under $root; not removing it" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tar -C "$root" -xf "$tarball"
git clone -q --no-local "$repo" "$root/project"
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ ${#files[@]} -gt 0 ]; then
  mkdir -p "$root/input"
  cp "${files[@]}" "$root/input/"
fi
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"

for command in "${commands[@]}"; do
  echo "== pristine Debian 12: $command"
  start=$SECONDS
  status=0
  # In the background and waited for, so that a signal to this script is handled at once.
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /project && $command" </dev/null &
  wait $! || status=$?
  if ((status != 0)); then
    echo "== pristine Debian 12: FAILED ($status) after $((SECONDS - start)) s: $command"
    exit "$status"
  fi
  echo "== pristine Debian 12: ok in $((SECONDS - start)) s: $command"
done
