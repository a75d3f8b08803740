#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 30), all at once, on its working corpus: the inputs earlier runs kept,
# plus the committed seeds (fuzz/seeds/<fuzzer>). Any crash, hang, sanitizer report, failed check
# or out-of-memory input fails the run; the input is kept under build/fuzz/artifacts. The inputs in
# fuzz/regressions/<fuzzer> must pass first.
#
# The working corpora live outside git, in build/fuzz/corpus/<fuzzer>, or in
# QUORBEL_FUZZ_CORPUS/<fuzzer> when that is set (a folder such as
# /var/cache/quorbel/fuzz-corpus that later runs on the machine reuse). --minimise shrinks each
# working corpus, with the seeds, to a smallest set of inputs reaching the same coverage
# (libFuzzer's -merge=1), and fuzzes nothing.
#
# Usage: scripts/fuzz.sh [SECONDS] [fuzzer names...]
#        scripts/fuzz.sh --minimise [fuzzer names...]
# A long campaign: scripts/fuzz.sh 1800
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh clang libclang-rt-14-dev

mode=fuzz
seconds=30
if [ "${1:-}" = --minimise ]; then
  mode=minimise
  shift
elif [ $# -gt 0 ]; then
  seconds="$1"
  shift
fi
CC=clang CXX=clang++ scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_EXAMPLES=OFF -DQUORBEL_BUILD_FUZZERS=ON \
  "-DQUORBEL_SANITIZE=fuzzer-no-link,address,undefined" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
corpora="${QUORBEL_FUZZ_CORPUS:-build/fuzz/corpus}"

# A failed allocation returns null, as it does outside the sanitizer, so the library reports it
# as a false result; an allocation above the malloc limit is still reported as a finding.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
mkdir -p build/fuzz/artifacts build/fuzz/logs

# Replaces the working corpus of fuzzer $1 by the smallest set of its inputs and seeds that
# reaches the same coverage.
minimise() {
  local name="$1" corpus="$corpora/$1" merged="$corpora/$1.merging"
  rm -rf "$merged"
  mkdir -p "$merged" "$corpus"
  "build/fuzz/fuzz/$name" -merge=1 -timeout=10 -rss_limit_mb=4096 "$merged" "$corpus" \
    "fuzz/seeds/$name" >"build/fuzz/logs/$name-minimise.log" 2>&1 ||
    { echo "$name: minimising failed"; tail -n 40 "build/fuzz/logs/$name-minimise.log"; return 1; }
  local before after
  before=$(find "$corpus" -type f | wc -l)
  after=$(find "$merged" -type f | wc -l)
  rm -rf "$corpus"
  mv "$merged" "$corpus"
  echo "$name: $before inputs -> $after"
}

if [ "$mode" = minimise ]; then
  for name in "${names[@]}"; do
    minimise "$name"
  done
  exit 0
fi

# Inputs that once found a fault must keep passing.
for name in "${names[@]}"; do
  if [ -d "fuzz/regressions/$name" ]; then
    "build/fuzz/fuzz/$name" -runs=1 fuzz/regressions/"$name"/* >"build/fuzz/logs/$name-regressions.log" 2>&1 ||
      { echo "$name: a regression input fails"; tail -n 40 "build/fuzz/logs/$name-regressions.log"; exit 1; }
  fi
done

pids=()
for name in "${names[@]}"; do
  corpus="$corpora/$name"
  mkdir -p "$corpus"
  # The seeds are read, never written: new inputs go into the working corpus, the first folder.
  "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" \
    "fuzz/seeds/$name" >"build/fuzz/logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  stats=$(grep -E '^#[0-9]+.*DONE' "build/fuzz/logs/${names[$i]}.log" | tail -n 1 || true)
  echo "${names[$i]}: $status ${stats}"
  [ "$status" = ok ] || tail -n 40 "build/fuzz/logs/${names[$i]}.log"
done
exit "$failed"
