#!/usr/bin/env bash
# Every slider moved by the keyboard alone, in a real X window (Xvfb): Tab from the search
# button to each slider, then arrow and Page keys. What the keys set is read back from what went
# to the simulated card, through the program's own recording (--record): the colour bytes, the
# point count (line length), the first point (angle step), the rate and the time between frames.
# Usage: keys_x11.sh PROGRAM SIMULATOR_DIR
set -euo pipefail
program=$1 simdir=$2
. "$(dirname "$0")/x11.sh"
fail() { echo "keys: $*" >&2; [ -f "$work/rec.csv" ] && cat "$work/rec.csv" >&2; exit 1; }

x11_start

x11_program --record "$work/rec.ild"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
keys() { xdotool key --window "$wid" --delay 5 "$@"; }
repeat() { local n=$1; shift; for _ in $(seq "$n"); do keys "$@"; done; }

# The focus starts on "Suche alle Pelox Karten", the only enabled button.
keys Tab; repeat 5 Up               # VScroll1, red 0 -> 5
keys Tab; repeat 2 Page_Up          # VScroll2, green 0 -> 2
keys Tab; keys Up                   # VScroll3, blue 0 -> 1
keys Tab; repeat 10 Page_Down       # HScroll3, line length 10000 -> 9000
keys Tab; repeat 4 Page_Down        # HScroll2, timer 500 -> 100 ms
keys Tab; repeat 50 Right           # HScroll4, angle step 100 -> 150 (1.5 degrees)
keys Tab; repeat 2 Page_Up          # HScroll1, rate 5000 -> 7000
sleep 0.3

x11_search
click_start
wait_for_sends 6
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly: $(cat "$work/program.log")"
app=

sends=$(grep ',send,' "$work/rec.csv") || fail "no frame was recorded"
[ "$(cut -d, -f5,6 <<<"$sends" | sort -u)" = "362,7000" ] \
    || fail "frames not of 362 points at 7000 pps"
# Frames 1 apart by the 100 ms timer: the whole run over its frames, within 30 %.
first=$(head -n 2 <<<"$sends" | tail -n 1 | cut -d, -f1) last=$(tail -n 1 <<<"$sends" | cut -d, -f1)
count=$(($(wc -l <<<"$sends") - 2))
awk -v a="$first" -v b="$last" -v n="$count" 'BEGIN { p = (b - a) / n; exit !(p > 70 && p < 130) }' \
    || fail "frames not 100 ms apart"
# The first frame's first record: X, Y (1.5 degrees, L = 9000), status, blue, green, red.
record=$(od -An -tu1 -j32 -N8 "$work/rec.ild" | tr -s ' ' | sed 's/^ //')
[ "$record" = "222 227 78 24 0 1 2 5" ] || fail "first record is $record"
echo "keys: every slider moved by the keyboard; frames of 362 points at 7000 pps, 100 ms apart"
