#!/usr/bin/env bash
# The window on Windows as a card owner gets it: the zip unpacked, the simulator's Pelox.dll put
# beside pelox-ausgabe.exe, the program started from another folder under Wine (in a virtual
# desktop, so that Wine draws the caption and its close button) and driven by real clicks
# (winclick.exe), with the simulator's log as the witness of what reached the cards:
#   the zip holds the program of this build's bitness and no Pelox.dll beside it;
#   "Simulator starten.cmd" starts the program on the simulator's Pelox.dll;
#   a search opens both cards, with its pauses between the calls;
#   start sends frames, stop stops them;
#   the close button during output stops and closes every card, and the program ends;
#   a logoff during output (WM_QUERYENDSESSION, WM_ENDSESSION) does the same before Windows
#   ends the process, and so does one during the stop's pause, when the close must wait;
#   Ctrl+C in the console the program was started from, during output, does the same;
#   a library of an old version brings up the box, and the search goes on once it is answered;
#   at 144 DPI (150 %) the window is one and a half times its size, and works the same;
#   the window shows the program's icon (WM_GETICON) and has no maximise button (fixed size).
# Screenshots of the window after the search (96 and 144 DPI) are kept in the artifacts folder.
# Usage: window_wine.sh ZIP WINCLICK_EXE BITS ARTIFACT_DIR
set -euo pipefail
zip=$1 winclick=$2 bits=$3 artifacts=$4
caption='Beispiel Programm Pelox Ausgabe'
fail() {
    echo "window_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    [ -f "$work/sim.log" ] && tail -n 8 "$work/sim.log" | sed 's/^/  simulator: /' >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

# --- What the zip holds ------------------------------------------------------------------------
wine_unpack "$zip"
for f in pelox-ausgabe.exe pelox-pruefen.exe Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll \
         platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll \
         libwinpthread-1.dll LIESMICH.txt simulator/Pelox.dll "simulator/Simulator starten.cmd" \
         lizenzen/LICENSE.LGPL3 lizenzen/QUELLEN.txt qt.conf; do
    [ -f "$dir/$f" ] || fail "the zip has no $f"
done
[ ! -e "$dir/Pelox.dll" ] || fail "the zip has a Pelox.dll beside the program"
if [ "$bits" = 32 ]; then format=pei-i386 objdump=i686-w64-mingw32-objdump
else format=pei-x86-64 objdump=x86_64-w64-mingw32-objdump; fi
"$objdump" -f "$dir/pelox-ausgabe.exe" | grep -q "file format $format" \
    || fail "pelox-ausgabe.exe is not $format"

# --- A private Wine prefix in a private X server ----------------------------------------------
wine_start

log="$work/sim.log"
winlog=$(wine_path "$log")
scale=100 # per cent: the window's client pixels per logical pixel
click() {
    local x=$(($1 * scale / 100)) y=$(($2 * scale / 100))
    wine "$winclick" click "$caption" "$x" "$y" || fail "could not click at $x,$y"
}
click_search() { click 72 52; }   # "Suche alle Pelox Karten"
click_start() { click 72 100; }   # "Starte Ausgabe"
click_stop() { click 72 124; }    # "Beende Ausgabe"
sends() { grep -c '^send ' "$log" 2>/dev/null || true; }
wait_for_log() {
    for _ in $(seq 200); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
    fail "the simulator never saw: $1"
}
wait_for_sends() {
    for _ in $(seq 200); do [ "$(sends)" -ge "$1" ] && return 0; sleep 0.1; done
    fail "fewer than $1 frames reached the cards"
}
# Every card stopped and closed after the last frame sent to it.
every_card_closed() {
    for card in 1 2; do
        local last_send last_stop last_close
        last_send=$({ grep -n "^send card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
        last_stop=$({ grep -n "^stop card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
        last_close=$({ grep -n "^close card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
        [ -n "$last_close" ] || fail "$1: card $card was not closed"
        [ -n "$last_stop" ] || fail "$1: card $card was not stopped"
        [ "${last_send:-0}" -lt "$last_stop" ] && [ "$last_stop" -lt "$last_close" ] \
            || fail "$1: card $card got a frame after its stop, or was closed before it"
    done
}
program_ends() {
    for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || { app=""; return 0; }; sleep 0.1; done
    fail "$1: the program did not end"
}

# Started from a folder of its own, not the program's: Pelox.dll is found beside the program.
start_program() {
    rm -f "$log"
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && PELOX_SIM_LOG="$winlog" PELOX_SIM_CARDS=2 \
        PELOX_SIM_VERSION="${sim_version:-210}" \
        exec wine "$dir/pelox-ausgabe.exe" >"$work/program.log" 2>&1) &
    app=$!
    geometry=$(wine "$winclick" wait "$caption" 60 | tr -d '\r') || fail "no window appeared"
}

# A search with its pauses: the second card opens a pause (100 ms) after the first. The log is
# watched from before the click; a watch round takes some milliseconds, so half a pause is the
# bound: without the pause both opens come within a millisecond.
search() {
    (
        first=""
        for _ in $(seq 2000); do
            now=$(date +%s%N)
            if [ -z "$first" ] && grep -q '^open card 1 ' "$log" 2>/dev/null; then first=$now; fi
            if grep -q '^open card 2 ' "$log" 2>/dev/null; then
                echo $(((now - ${first:-$now}) / 1000000)) >"$work/gap"
                exit 0
            fi
            sleep 0.005
        done
    ) &
    local watcher=$!
    click_search
    wait "$watcher"
    grep -q '^open card 2 ' "$log" || fail "the search did not open card 2"
    [ "$(cat "$work/gap")" -ge 50 ] || fail "card 2 opened $(cat "$work/gap") ms after card 1"
    sleep 0.5 # the search's last pause
}

# --- "Simulator starten.cmd", before any Pelox.dll lies beside the program ----------------------
# It starts the program with --bibliothek on the simulator beside it, and ends at once.
rm -f "$log"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && PELOX_SIM_LOG="$winlog" PELOX_SIM_CARDS=2 \
    wine cmd /c "$(wine_path "$dir/simulator/Simulator starten.cmd")" >"$work/cmd.log" 2>&1) \
    || fail "Simulator starten.cmd failed: $(cat "$work/cmd.log")"
wine "$winclick" wait "$caption" 60 >/dev/null || fail "Simulator starten.cmd: no window appeared"
search
wine "$winclick" close "$caption" || fail "no close button"
wine "$winclick" gone "$caption" 20 || fail "Simulator starten.cmd: the program did not end"
every_card_closed "Simulator starten.cmd"
echo "window_wine: \"Simulator starten.cmd\" started the program on the simulator; search, close"

# As a card owner puts the card's Pelox.dll: beside the program.
cp "$dir/simulator/Pelox.dll" "$dir/Pelox.dll"

# --- Search, start, stop, start, the close button -----------------------------------------------
start_program
search
mkdir -p "$artifacts"
read -r client frame <<<"$geometry"
xwd -root -silent | convert xwd:- -crop "$frame" +repage "$artifacts/window-wine-win$bits.png"
icon=$(wine "$winclick" icon "$caption" "$(wine_path "$dir/pelox-ausgabe.exe")" | tr -d '\r') \
    || fail "the window does not show the program's icon"
click_start
wait_for_sends 4
click_stop
wait_for_log '^stop card 1 '
stopped=$(sends)
sleep 1
[ "$(sends)" = "$stopped" ] || fail "frames went on after \"Beende Ausgabe\""
click_start
wait_for_sends $((stopped + 4))
wine "$winclick" close "$caption" || fail "no close button"
program_ends "close button"
every_card_closed "close button"
echo "window_wine: client ${client}; search (card 2 $(cat "$work/gap") ms after card 1), start, stop, start; the close button stopped and closed both cards; ${icon//$'\n'/; }"

# --- A logoff during output ---------------------------------------------------------------------
start_program
search
click_start
wait_for_sends 4
wine "$winclick" logoff "$caption" >"$work/logoff.log" 2>&1 || fail "logoff: $(cat "$work/logoff.log")"
program_ends "logoff"
every_card_closed "logoff"
echo "window_wine: $(head -n 1 "$work/logoff.log"); the logoff stopped and closed both cards"

# --- A logoff during the stop's pause ------------------------------------------------------------
# "Beende Ausgabe" waits 1 s before it stops the cards, with the window's close refused meanwhile;
# the session ends all the same, and the cards are stopped and closed before the process goes.
start_program
search
click_start
wait_for_sends 4
wine "$winclick" logoff "$caption" 72 124 >"$work/logoff.log" 2>&1 \
    || fail "logoff in the stop's pause: $(cat "$work/logoff.log")"
program_ends "logoff in the stop's pause"
every_card_closed "logoff in the stop's pause"
echo "window_wine: in the stop's pause $(head -n 1 "$work/logoff.log"); both cards stopped and closed"

# --- Ctrl+C in the console the program was started from ------------------------------------------
# As from a command prompt in a terminal (script): the program attaches to the console for its
# messages, and Ctrl+C there stops and closes every card as the close button does, and ends it.
rm -f "$log" "$work/press"
(cd "$work/elsewhere" && PELOX_SIM_LOG="$winlog" PELOX_SIM_CARDS=2 \
    script -qec "wine '$winclick' ctrlc '$(wine_path "$work/press")' \
'$(wine_path "$dir/pelox-ausgabe.exe")'; echo \"status \$?\"" /dev/null >"$work/ctrlc.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "Ctrl+C: no window appeared"
search
click_start
wait_for_sends 4
touch "$work/press"
program_ends "Ctrl+C"
grep -q 'status 0' "$work/ctrlc.log" \
    || fail "Ctrl+C: $(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/ctrlc.log" | tr -d '\r')"
every_card_closed "Ctrl+C"
echo "window_wine: Ctrl+C in the console during output stopped and closed both cards"

# --- The old-version box -----------------------------------------------------------------------
# Untitled, so Windows shows the program's name as its caption; Enter answers its one button.
sim_version=100
start_program
click_search
wine "$winclick" wait pelox-ausgabe 20 >/dev/null || fail "no box for the old version"
sleep 0.5
! grep -q '^open ' "$log" || fail "cards were opened while the box was up"
wine "$winclick" enter pelox-ausgabe
wait_for_log '^open card 2 '
wine "$winclick" close "$caption" || fail "no close button"
program_ends "close button after the old-version box"
grep -q '^close card 2 ' "$log" || fail "card 2 was not closed after the old-version box"
sim_version=210
echo "window_wine: the old-version box came up in the search, and the search went on after it"

# --- At 144 DPI (150 %) -------------------------------------------------------------------------
wine_dpi 144
scale=150
start_program
read -r client frame <<<"$geometry"
case "$client" in 85[34]x39[45]) ;; *) fail "at 144 DPI the window is $client, not 854x395" ;; esac
style=$(wine "$winclick" style "$caption" | tr -d '\r')
(((0x$style & 0x10000) == 0)) || fail "the window has a maximise button (style $style)"
search
xwd -root -silent | convert xwd:- -crop "$frame" +repage "$artifacts/window-wine-win$bits-144dpi.png"
click_start
wait_for_sends 4
wine "$winclick" close "$caption" || fail "no close button"
program_ends "close button at 144 DPI"
every_card_closed "close button at 144 DPI"
echo "window_wine: at 144 DPI client ${client}; search, start, the close button stopped and closed both cards; no maximise button (style $style)"
