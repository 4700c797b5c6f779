#!/usr/bin/env bash
# The tuning figure sent and recorded: the program runs with --abgleich --record in a real X
# window (Xvfb) on the simulated cards, red at 255, green at 255 and blue at 5; every recorded
# frame must be the tuning figure in those colours (the square green, the circle dim blue, no
# red; core tests' suite ilda-tuning). Played back with --figur it gives the same frames again
# (suite ilda-replay). --abgleich with --figur is refused before anything is written.
# Usage: abgleich_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
. "$(dirname "$0")/x11.sh"
fail() { echo "abgleich: $*" >&2; cat "$work/program.log" >&2 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/record_run.sh"

status=0
env DISPLAY= WAYLAND_DISPLAY= "$program" --abgleich --figur "$work/none.ild" --record "$work/x.ild" \
    2>"$work/both.log" || status=$?
[ "$status" = 2 ] && grep -q -- '--abgleich und --figur gehen nicht zusammen' "$work/both.log" \
    || fail "--abgleich with --figur: status $status, $(cat "$work/both.log")"
[ ! -e "$work/x.ild" ] || fail "--abgleich with --figur wrote a recording"

x11_start
record_run Home Home "Up Up Up Up Up" 4 --abgleich --record "$work/tuning.ild"
recorded=$(grep -c ',send,' "$work/tuning.csv") || fail "nothing was recorded"
ILDA_RECORDED="$work/tuning.ild" ILDA_GREEN=255 ILDA_BLUE=5 LD_LIBRARY_PATH="$simdir" \
    "$core_tests" --test-suite=ilda-tuning || fail "the recording is not the tuning figure"

record_run Home Home Home "$((recorded + 3))" --figur "$work/tuning.ild" --record "$work/again.ild"
ILDA_RECORDED="$work/tuning.ild" ILDA_REPLAYED="$work/again.ild" LD_LIBRARY_PATH="$simdir" \
    "$core_tests" --test-suite=ilda-replay || fail "the recording played back differs"
echo "abgleich: $recorded frames of the tuning figure recorded and played back as they were"
