#!/usr/bin/env bash
# A recording that fails mid-run: the program records under a file size limit, in a real X window
# (Xvfb) on the simulated cards. The parts an older recording of that name left are removed
# first, and said; the write past the limit ends the recording with the reason on standard error,
# the cards go on being fed, the program ends with status 3, and the frames written before the
# failure read whole, with their totals and closing header (the reader is the core tests' own).
# The window's status line for it is checked by the core and window tests.
# Usage: record_fails_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
. "$(dirname "$0")/x11.sh"
fail() { echo "record-fails: $*" >&2; cat "$work/program.log" >&2 2>/dev/null || true; exit 1; }

x11_start
for n in 2 3; do echo "an older recording" >"$work/full-$n.ild"; done

# 10 KiB per file for the program alone: three 402-point frames of 3248 bytes and the closing
# header fit, the fourth frame does not. The program itself ignores the signal of the limit.
limit=$(ulimit -S -f)
ulimit -S -f 10
x11_program --record "$work/full.ild"
ulimit -S -f "$limit"

x11_search
click_start
for _ in $(seq 100); do grep -q 'Aufnahme beendet' "$work/program.log" && break; sleep 0.1; done
grep -qF "pelox-ausgabe: Aufnahme beendet: Datei zu groß ($work/full.ild): " "$work/program.log" \
    || fail "the recording's end was not said"
sent=$(grep -c '^send ' "$log")
wait_for_sends $((sent + 3))
[ "$(grep -c '^send ' "$log")" -ge $((sent + 3)) ] || fail "the cards were not fed on"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" = 3 ] || fail "exit status $status, expected 3"
grep -qF "pelox-ausgabe: Teile einer älteren Aufnahme entfernt: $work/full-2.ild, $work/full-3.ild" \
    "$work/program.log" || fail "the removal of the older parts was not said"
[ ! -e "$work/full-2.ild" ] && [ ! -e "$work/full-3.ild" ] || fail "an older part is still there"
[ "$(grep -c ',send,' "$work/full.csv")" = 3 ] || fail "the log does not hold the 3 frames kept"
ILDA_FILE="$work/full.ild" ILDA_CLOSED=1 LD_LIBRARY_PATH="$simdir" "$core_tests" \
    --test-suite=ilda-cut >/dev/null || fail "the frames written before the failure do not read"
echo "record-fails: 3 frames kept, $(grep -c '^send ' "$log") sent, exit status 3"
