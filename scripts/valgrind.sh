#!/usr/bin/env bash
# Runs the test suite under valgrind memcheck: any invalid access or leaked block fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh valgrind
scripts/build.sh build/valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_BUILD_EXAMPLES=OFF
export QUORBEL_DIFFERENTIAL_CASES=40
for test in quorbel_api_tests quorbel_core_tests quorbel_differential_tests quorbel_concurrency_tests; do
  echo "== valgrind $test"
  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect --quiet "build/valgrind/tests/$test" --gtest_brief=1
done
