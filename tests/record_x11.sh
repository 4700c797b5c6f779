#!/usr/bin/env bash
# A recording cut by kill -9: the program runs with --record in a real X window (Xvfb) on the
# simulated cards, sends a few frames, and is killed; every frame in the file must still read
# whole (the reader is the core tests' own, suite ilda-cut).
# Usage: record_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
work=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill -9 "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "record: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"

log="$work/sim.log"
env -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$simdir" PELOX_SIM_LOG="$log" PELOX_SIM_SHM=off \
    QT_QPA_PLATFORM=xcb "$program" --record "$work/cut.ild" 2>"$work/program.log" &
app=$!
wid=$(timeout 20 xdotool search --sync --name '^Beispiel Programm Pelox Ausgabe$' | head -n 1) \
    || fail "no window appeared: $(cat "$work/program.log")"
xdotool mousemove --window "$wid" 72 52 click 1 # "Suche alle Pelox Karten"
for _ in $(seq 100); do grep -q '^open card 2 ' "$log" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
xdotool mousemove --window "$wid" 72 100 click 1 # "Starte Ausgabe"
for _ in $(seq 100); do [ "$(grep -c '^send ' "$log" 2>/dev/null)" -ge 3 ] && break; sleep 0.1; done
[ "$(grep -c '^send ' "$log")" -ge 3 ] || fail "fewer than 3 frames were sent"
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=
ILDA_FILE="$work/cut.ild" LD_LIBRARY_PATH="$simdir" "$core_tests" --test-suite=ilda-cut \
    || fail "the cut recording does not read whole"
echo "record: $(grep -c '^send ' "$log") frames sent, the file cut by kill -9 reads whole"
