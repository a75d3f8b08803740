#!/usr/bin/env bash
# Compiles the C# binding as Quorbel.dll (mcs) and its tests as a program that references it, lays
# them out as an application ships them (Quorbel.dll.config beside the assembly, the library in
# runtimes/linux-x64/native), and runs the tests under mono from another folder with no
# LD_LIBRARY_PATH: mono finds the library through the config's dllmap alone. Then the same
# application with the counting stand-in in the library's place, for the passes each call takes.
# Usage: run_csharp_tests.sh LIBRARY COUNTING_LIBRARY BINDING_DIR TEST_SOURCE WORK_DIR
set -euo pipefail
library="$1" counting="$2" binding="$3" tests="$4" work="$5"
rm -rf "$work"
# app LIBRARY FOLDER: the application in FOLDER, with LIBRARY as its native library.
app() {
  mkdir -p "$2/runtimes/linux-x64/native"
  ln -s "$1" "$2/runtimes/linux-x64/native/libQuorbel.so"
  cp "$binding/Quorbel.dll.config" "$2/"
  mcs -warnaserror+ -target:library -out:"$2/Quorbel.dll" "$binding/Quorbel.cs"
  mcs -warnaserror+ -r:"$2/Quorbel.dll" -out:"$2/quorbel_csharp_tests.exe" "$tests"
}
app "$library" "$work/app"
app "$counting" "$work/counting"
# The tests' own DllImport of the stand-in's counter, mapped as the binding's is.
cp "$binding/Quorbel.dll.config" "$work/counting/quorbel_csharp_tests.exe.config"
cd /
env -u LD_LIBRARY_PATH mono "$work/app/quorbel_csharp_tests.exe"
env -u LD_LIBRARY_PATH mono "$work/counting/quorbel_csharp_tests.exe" --count-passes
