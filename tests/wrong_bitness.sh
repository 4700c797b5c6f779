#!/usr/bin/env bash
# The Windows core tests beside a Pelox.dll of the other bitness (from the other Windows build):
# the binding must name the cause, error 193. Skipped (77) while the other build has no DLL yet.
# Usage: wrong_bitness.sh CORE_TESTS_EXE OTHER_PELOX_DLL FOLDER SUITE
set -euo pipefail
exe=$1 other=$2 folder=$3 suite=$4
[ -f "$other" ] || { echo "no $other yet: skipped"; exit 77; }
mkdir -p "$folder"
cp "$exe" "$folder/core_tests.exe"
cp "$other" "$folder/Pelox.dll"
exec wine "$folder/core_tests.exe" --test-suite="$suite"
