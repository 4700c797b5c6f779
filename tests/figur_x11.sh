#!/usr/bin/env bash
# A recording played back: the program records its own test figure (--record) in a real X window
# (Xvfb) on the simulated cards, then plays that recording with --figur and records again. The
# second recording must hold the first one's points and colours, frame after frame and from its
# first frame again after its last (compared by the core tests' own decoder, suite ilda-replay).
# Usage: figur_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
. "$(dirname "$0")/x11.sh"
fail() { echo "figur: $*" >&2; cat "$work/program.log" >&2 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/record_run.sh"

x11_start

# Red at 255 (Home), green 5, blue at 255: every channel lit, one of them dim.
record_run Home "Up Up Up Up Up" Home 5 --record "$work/figure.ild"
recorded=$(grep -c ',send,' "$work/figure.csv") || fail "nothing was recorded"
# The first record's blue, green and red.
colours=$(od -An -tu1 -j37 -N3 "$work/figure.ild" | tr -s ' ' | sed 's/^ //')
[ "$colours" = "255 5 255" ] || fail "the recorded colours are $colours"

# Recording over the figure being played is refused before anything is written.
cp "$work/figure.ild" "$work/figure.copy"
status=0
env DISPLAY= WAYLAND_DISPLAY= "$program" --figur "$work/figure.ild" --record "$work/figure.ild" \
    2>"$work/same.log" || status=$?
[ "$status" = 2 ] && grep -q 'würde die Figur .* überschreiben' "$work/same.log" \
    || fail "recording over the figure: status $status, $(cat "$work/same.log")"
cmp -s "$work/figure.ild" "$work/figure.copy" || fail "the figure was overwritten"

# Played back with every colour at 255, past the recording's last frame.
record_run Home Home Home "$((recorded + 3))" --figur "$work/figure.ild" --record "$work/again.ild"

ILDA_RECORDED="$work/figure.ild" ILDA_REPLAYED="$work/again.ild" LD_LIBRARY_PATH="$simdir" \
    "$core_tests" --test-suite=ilda-replay || fail "the recording played back differs"
echo "figur: $recorded recorded frames played back as they were, $(grep -c ',send,' "$work/again.csv") frames sent"
