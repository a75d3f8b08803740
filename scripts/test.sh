#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite twice:
# in a release build, and in a debug build under AddressSanitizer and UndefinedBehaviorSanitizer
# (LeakSanitizer included); then the concurrency test under ThreadSanitizer. Between the two, the
# Python package's tests, and its wheel installed and called outside the source tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh python3 python3-numpy python3-pytest python3-pil python3-tqdm python3-shapely python3-dask \
  python3-distributed mono-mcs mono-runtime

jobs="$(nproc)"
echo "== release build and tests"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_BENCHMARKS=ON
ctest --test-dir build/release --output-on-failure --parallel "$jobs"

echo "== Python package"
QUORBEL_LIBRARY="$root/build/release/src/libQuorbel.so" /usr/bin/python3 -m pytest -q \
  bindings/python/tests

echo "== Python wheel: built, installed into a fresh environment, all six functions called"
scripts/check-wheel.sh "$(scripts/wheel.sh)"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs"

echo "== ThreadSanitizer: all exports from 16 threads"
QUORBEL_BUILD_TARGET=quorbel_concurrency_tests scripts/build.sh build/tsan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_SANITIZE=thread -DQUORBEL_BUILD_EXAMPLES=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -R Concurrency
