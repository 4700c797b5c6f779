#!/usr/bin/env bash
# Ending the program by a signal stops and closes its cards, as closing the window does. The
# program runs in a real X window (Xvfb) on two simulated cards: search, start output, then the
# signal; or the signal during the search's pauses. The simulator's log must show every opened
# card stopped and then closed, no frame after the first stop, and the exit status must be 0.
# Usage: signals_x11.sh PROGRAM SIMULATOR_DIR SIGNAL [during-search]
set -euo pipefail
program=$1 simdir=$2 signal=$3 when=${4:-running}
. "$(dirname "$0")/x11.sh"

fail() {
    echo "signals ($signal, $when): $*" >&2
    [ -f "$work/sim.log" ] && sed 's/^/  sim: /' "$work/sim.log" >&2
    exit 1
}

x11_start

x11_program

if [ "$when" = during-search ]; then
    click_search
    wait_for_log '^open card 1 ' # the search is in the pause after the first open
else
    x11_search
    click_start
    wait_for_log '^send card 1 '
    wait_for_sends 2 # a tick more, at 500 ms
fi

kill "-$signal" "$app"
sleep 0.05
kill "-$signal" "$app" 2>/dev/null || true # a second signal does not cut the closing short
status=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
wait "$app" || status=$?
app=
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/program.log")"

# Per handle: opened, then stopped, then closed; and no frame anywhere after the first stop.
awk -f "$(dirname "$0")/cards_closed.awk" "$log" >"$work/check" || fail "$(cat "$work/check")"
echo "signals ($signal, $when): $(grep -c '^open' "$log") cards stopped and closed, exit 0"
