#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the default build (Qt 6), the
# same on Qt 5.15, under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32- and 64-bit
# Windows builds under Wine: the card core, pelox-pruefen, and the window from its zip.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh test
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Both Windows builds first: each one's tests load the other's Pelox.dll (the wrong bitness).
# The first run on a machine also builds Qt 5.15 for each from Debian's source (see README,
# Windows); later runs take it from the cache. Each build ends with its zip and its setup.
for preset in win32 win64; do
    echo "=== build $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
    cmake --build --preset "$preset" --target package >/dev/null
done
for preset in default qt5 asan win32 win64; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j 2
done
