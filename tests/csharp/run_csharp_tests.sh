#!/usr/bin/env bash
# Compiles the C# binding with its tests (mcs) and runs them under mono against the built library,
# which mono's DllImport("Quorbel") finds as libQuorbel.so on LD_LIBRARY_PATH.
# Usage: run_csharp_tests.sh LIBRARY BINDING_SOURCE TEST_SOURCE WORK_DIR
set -euo pipefail
library="$1" binding="$2" tests="$3" work="$4"
rm -rf "$work"
mkdir -p "$work"
ln -s "$library" "$work/libQuorbel.so"
mcs -warnaserror+ -out:"$work/quorbel_csharp_tests.exe" "$binding" "$tests"
LD_LIBRARY_PATH="$work" mono "$work/quorbel_csharp_tests.exe"
