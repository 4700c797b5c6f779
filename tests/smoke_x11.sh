#!/usr/bin/env bash
# The program in a real X window (Xvfb): the window appears with its caption and size, a click on
# "Suche alle Pelox Karten" opens the simulated cards, a click on "Schließe alle Pelox Karten"
# closes them. A screenshot after the search is kept in the artifacts folder.
# Usage: smoke_x11.sh PROGRAM SIMULATOR_DIR ARTIFACT_DIR
set -euo pipefail
program=$1 simdir=$2 artifacts=$3
mkdir -p "$artifacts"
. "$(dirname "$0")/x11.sh"

fail() { echo "smoke: $*" >&2; exit 1; }

x11_start

# A block of its own, removed by the simulator when the program ends: never the user's.
export PELOX_SIM_SHM="/pelox-test-smoke-$$"
x11_program
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 569 ] && [ "$HEIGHT" = 263 ] || fail "window is ${WIDTH}x${HEIGHT}, not 569x263"

x11_search # its last pause lets the window repaint
xwd -silent -id "$wid" | convert xwd:- "$artifacts/smoke-window.png"

click_close
wait_for_log '^close card 2 '
kill -0 "$app" || fail "the program ended by itself"
echo "smoke: window ${WIDTH}x${HEIGHT}, 2 cards opened and closed; screenshot $artifacts/smoke-window.png"
