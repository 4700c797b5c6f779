#!/usr/bin/env bash
# The window on Windows with a card library that runs the thread's messages inside its calls (the
# tests' scriptable library: each Pelox_SendFrame runs a PeekMessage/DispatchMessage loop for 1 s,
# as a driver's message box or a COM wait does), so that nearly every input of the window comes
# inside a call. Each input waits until the call has returned, then runs, in order: the library's
# call log shows no call nested in another, no frame after the stop, and each card stopped
# before it is closed.
#   stop:    "Beende Ausgabe" during output: the stop after the send, no frame after it
#   switch:  "Karte 2" during output: card 1 stopped after the send, the frames then to card 2
#   close:   the close button during output: every card stopped, then closed; the program ends
#   ctrlc:   Ctrl+C in the console the program was started from, during output: the same
#   logoff:  the session's end (WM_QUERYENDSESSION, WM_ENDSESSION) during output, after which
#            Windows ends the process: that cannot wait for the call, so every open card is
#            stopped from inside it (the one kind of call nested there), no frame after it
# Usage: inside_call_wine.sh ZIP WINCLICK_EXE FAKE_PELOX_DLL CASE
set -euo pipefail
zip=$1 winclick=$2 fake=$3 case_=$4
name="inside_call_wine ($case_)"
. "$(dirname "$0")/fake_window.sh"

sends() { grep -c ' call Pelox_SendFrame ' "$log" 2>/dev/null || true; }
wait_for_sends() {
    for _ in $(seq 300); do [ "$(sends)" -ge "$1" ] && return 0; sleep 0.1; done
    fail "fewer than $1 frames sent"
}
program_ends() {
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || { app=""; return 0; }; sleep 0.1; done
    fail "the program did not end"
}

# The call log's order: no call nested in another (but the stops of nested_stops=1), no frame
# after the first stop of a card, and no card closed that was not stopped after its last frame;
# closed=1: every card opened was closed.
expect_order() {
    awk -v nested_stops="${1:-0}" -v closed="${2:-0}" '
        { sub(/\r$/, "") } # written in text mode on Windows
        $3 == "nested" && !(nested_stops && $4 == "Pelox_StopFrame") { print "nested: " $0; bad = 1 }
        $3 == "return" && $4 == "Pelox_OpenDevice" && $6 != 0 { state[$6] = "open" }
        $3 == "call" && $4 == "Pelox_SendFrame" {
            if (state[$5] == "stopped") { print "frame after the stop: " $0; bad = 1 }
            state[$5] = "fed" }
        $3 == "call" && $4 == "Pelox_StopFrame" { state[$5] = "stopped" }
        $3 == "call" && $4 == "Pelox_CloseDevice" {
            if (state[$5] != "stopped") { print "closed unstopped: " $0; bad = 1 }
            state[$5] = "closed" }
        END {
            for (h in state) if (closed && state[h] != "closed") { print h " left " state[h]; bad = 1 }
            exit bad
        }' "$log" >"$work/check" || fail "$(cat "$work/check")"
}

export FAKE_CALL_LOG="$(wine_path "$log")" FAKE_PUMP_ENTRY=Pelox_SendFrame FAKE_PUMP_MS=1000
if [ "$case_" = ctrlc ]; then
    # From a console, as from a command prompt in a terminal (script): winclick presses Ctrl+C
    # there each time the file "press" appears.
    (cd "$work" && script -qec "wine '$winclick' ctrlc '$(wine_path "$work/press")' \
'$(wine_path "$dir/pelox-ausgabe.exe") --bibliothek $(wine_path "$work/Pelox.dll")'" /dev/null \
        >"$work/program.log" 2>&1) &
else
    (cd "$work" && exec wine "$dir/pelox-ausgabe.exe" \
        --bibliothek "$(wine_path "$work/Pelox.dll")" >"$work/program.log" 2>&1) &
fi
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
click 72 52 # "Suche alle Pelox Karten": three cards
wait_until 30 grep -q ' return Pelox_OpenDevice 3 ' "$log" || fail "the search did not end"
# "Starte Ausgabe", to Karte 1, once the search's last pause has ended and the button is enabled.
for _ in $(seq 40); do
    click 72 100
    grep -q ' call Pelox_SendFrame 1001 ' "$log" && break
    sleep 0.25
done
wait_for_sends 2

case $case_ in
    stop)
        click 72 124 # "Beende Ausgabe"
        wait_until 30 grep -q ' return Pelox_StopFrame 1001 ' "$log" || fail "card 1 was not stopped"
        sleep 1.5 # a frame timer period and more: no frame may follow
        expect_order ;;
    switch)
        click 198 57 # "Karte 2"
        wait_until 30 grep -q ' return Pelox_StopFrame 1001 ' "$log" || fail "card 1 was not stopped"
        wait_until 30 grep -q ' call Pelox_SendFrame 1002 ' "$log" || fail "card 2 was not fed"
        expect_order ;;
    close)
        wine "$winclick" close "$caption" >/dev/null || fail "no close button"
        program_ends
        expect_order 0 1 ;;
    ctrlc)
        touch "$work/press"
        wait_until 10 test ! -e "$work/press" || fail "Ctrl+C was not pressed"
        program_ends
        expect_order 0 1 ;;
    logoff)
        wine "$winclick" logoff "$caption" >"$work/logoff.log" 2>&1 ||
            fail "logoff: $(cat "$work/logoff.log")"
        program_ends
        for handle in 1001 1002 1003; do
            grep -q " call Pelox_StopFrame $handle " "$log" || fail "card $handle was not stopped"
        done
        expect_order 1 ;;
    *) fail "unknown case" ;;
esac
echo "inside_call_wine ($case_): $(sends) frames, every input after its call, in order"
