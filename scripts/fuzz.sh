#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 30) from its committed seed corpus, all at once. Any crash, hang,
# sanitizer report, failed check or out-of-memory input fails the run; the input is kept under
# build/fuzz/artifacts. Usage: scripts/fuzz.sh [SECONDS] [fuzzer names...]
# A long campaign: scripts/fuzz.sh 1800
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh clang libclang-rt-14-dev

seconds="${1:-30}"
shift || true
CC=clang CXX=clang++ scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_EXAMPLES=OFF -DQUORBEL_BUILD_FUZZERS=ON \
  "-DQUORBEL_SANITIZE=fuzzer-no-link,address,undefined" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi

# A failed allocation returns null, as it does outside the sanitizer, so the library reports it
# as a false result; an allocation above the malloc limit is still reported as a finding.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
mkdir -p build/fuzz/artifacts build/fuzz/logs

# Inputs that once found a fault must keep passing.
for name in "${names[@]}"; do
  if [ -d "fuzz/regressions/$name" ]; then
    "build/fuzz/fuzz/$name" -runs=1 fuzz/regressions/"$name"/* >"build/fuzz/logs/$name-regressions.log" 2>&1 ||
      { echo "$name: a regression input fails"; tail -n 40 "build/fuzz/logs/$name-regressions.log"; exit 1; }
  fi
done

pids=()
for name in "${names[@]}"; do
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" \
    >"build/fuzz/logs/$name.log" 2>&1 &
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
