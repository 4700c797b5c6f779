#!/usr/bin/env bash
# A recording cut by kill -9: the program runs with --record in a real X window (Xvfb) on the
# simulated cards, sends a few frames, and is killed; every frame in the file must still read
# whole (the reader is the core tests' own, suite ilda-cut).
# Usage: record_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
. "$(dirname "$0")/x11.sh"
fail() { echo "record: $*" >&2; exit 1; }

x11_start

x11_program --record "$work/cut.ild"
x11_search
click_start
wait_for_sends 3
[ "$(grep -c '^send ' "$log")" -ge 3 ] || fail "fewer than 3 frames were sent"
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=
ILDA_FILE="$work/cut.ild" LD_LIBRARY_PATH="$simdir" "$core_tests" --test-suite=ilda-cut \
    || fail "the cut recording does not read whole"
echo "record: $(grep -c '^send ' "$log") frames sent, the file cut by kill -9 reads whole"
