#!/usr/bin/env bash
# --sparsam changes only how the program waits. The program runs twice in a real X window (Xvfb)
# on the simulated cards, with --record: once as by default, once with --sparsam; each time a
# search, output started, a few frames, output stopped, the cards closed. The recorded frames
# must be the same, byte for byte, and every pause of the commands at least as long as its
# nominal time (100 ms after each call, the second before a stop), as the spinning pauses are.
# Usage: sparsam_x11.sh PROGRAM SIMULATOR_DIR
set -euo pipefail
program=$1 simdir=$2
. "$(dirname "$0")/x11.sh"
fail() { echo "sparsam: $*" >&2; exit 1; }

click_stop() { click_at 72 124; }       # Command4, "Beende Ausgabe"
FramesToCompare=6

# One run of the program with the options given; its recording is $work/$1.ild and .csv.
record_run() {
    local name=$1; shift
    : >"$work/sim.log"
    x11_program --record "$work/$name.ild" "$@"
    x11_search
    click_start
    wait_for_sends "$FramesToCompare"
    click_stop
    wait_for_log '^stop card 1 '
    sleep 0.3
    click_close
    wait_for_log '^close card 2 '
    kill -TERM "$app"
    wait "$app" || fail "$name: the program did not end cleanly: $(cat "$work/program.log")"
    app=
}

x11_start
record_run spin
record_run sparsam --sparsam

# Frames: a 32-byte header, then 8 bytes per point; the total-frames field (header bytes 28 and
# 29) depends on how many frames each run sent, everything else must match.
for name in spin sparsam; do
    [ "$(grep -c ',send,' "$work/$name.csv")" -ge "$FramesToCompare" ] \
        || fail "$name: fewer than $FramesToCompare frames recorded"
done
[ "$(grep ',send,' "$work/spin.csv" | cut -d, -f5 | sort -u)" = 402 ] || fail "frames not of 402 points"
frameBytes=$((32 + 402 * 8))
cmp -l -n $((FramesToCompare * frameBytes)) "$work/spin.ild" "$work/sparsam.ild" |
    awk -v f="$frameBytes" '{ o = ($1 - 1) % f; if (o != 28 && o != 29) { print; bad = 1 } } END { exit bad }' \
    || fail "the frames recorded with --sparsam differ from those without"

# The calls of the commands, in order: version, devices, open, open (the search), stop (the
# stop), stop, close, stop, close (the close). The pauses are the gaps within each command, and
# the second before the stop, counted from the last frame sent before the click.
calls() { grep -v -e ',send,' -e ',poll,' "$1" | tail -n +2 | cut -d, -f1,2,4; }
pauses() {
    awk -F, '
        FNR == NR { if ($4 == "send") lastSend = $1; next }
        { n++; t[n] = $1; call[n] = $3 }
        call[n] == "stop" && !stopped { printf "before-stop %.3f\n", $1 - lastSend; stopped = 1 }
        END { split("1 2 3 6 7 8", from, " ")
              for (i = 1; i <= 6; i++) { k = from[i]; printf "%s-%s %.3f\n", call[k], call[k + 1], t[k + 1] - t[k] } }
    ' "$1" <(calls "$1")
}
[ "$(calls "$work/spin.csv" | cut -d, -f2,3)" = "$(calls "$work/sparsam.csv" | cut -d, -f2,3)" ] \
    || fail "the commands called the cards differently with --sparsam"
[ "$(calls "$work/spin.csv" | cut -d, -f3 | tr '\n' ' ')" = "version devices open open stop stop close stop close " ] \
    || fail "unexpected calls: $(calls "$work/spin.csv" | tr '\n' ' ')"
pauses "$work/spin.csv" >"$work/spin.pauses"
pauses "$work/sparsam.csv" >"$work/sparsam.pauses"
awk '{ need = $1 == "before-stop" ? 1000 : 100; if ($2 < need) { print "short pause:", FILENAME, $0; bad = 1 } } END { exit bad }' \
    "$work/spin.pauses" "$work/sparsam.pauses" || fail "a pause was cut short"
echo "sparsam: $FramesToCompare frames the same; pauses (ms) without and with --sparsam:"
paste "$work/spin.pauses" "$work/sparsam.pauses" | awk '{ printf "  %-16s %9s %9s\n", $1, $2, $4 }'
