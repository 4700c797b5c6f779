#!/usr/bin/env bash
# The window on Windows with a card library that waits alertably inside its calls (the tests'
# scriptable library: Pelox_StopFrame sleeps 1.2 s with SleepEx(…, TRUE), as one waiting for
# overlapped USB I/O may). The frame timer's expiry is a completion routine of the window's
# thread, which Windows runs in such a wait: a card switch during output (Karte 1 to Karte 2,
# which stops card 1) must not have the tick call the library from inside that Pelox_StopFrame.
# The library logs every call that comes while another one of the same thread is under way
# ("nested"): none may come; and the ticks go on to card 2 once the stop has returned.
# Usage: alertable_wine.sh ZIP WINCLICK_EXE FAKE_PELOX_DLL
set -euo pipefail
zip=$1 winclick=$2 fake=$3
name=alertable_wine
. "$(dirname "$0")/fake_window.sh"

# The line number of the first log line after line $1 that matches $2, once there is one.
line_after() {
    for _ in $(seq 300); do
        local n
        n=$(tail -n +"$(($1 + 1))" "$log" 2>/dev/null | grep -n -m 1 -E "$2" | cut -d: -f1 || true)
        [ -n "$n" ] && { echo $(($1 + n)); return 0; }
        sleep 0.1
    done
    fail "the library never saw: $2"
}

(cd "$work" && FAKE_CALL_LOG="$(wine_path "$log")" FAKE_ALERTABLE_ENTRY=Pelox_StopFrame \
    FAKE_ALERTABLE_MS=1200 exec wine "$dir/pelox-ausgabe.exe" \
    --bibliothek "$(wine_path "$work/Pelox.dll")" >"$work/program.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
click 72 52 # "Suche alle Pelox Karten": three cards
opened=$(line_after 0 ' return Pelox_OpenDevice 3 ')
# "Starte Ausgabe", to Karte 1, once the search's last pause has ended and the button is enabled.
for _ in $(seq 40); do
    click 72 100
    grep -q ' call Pelox_SendFrame 1001 ' "$log" && break
    sleep 0.25
done
fed=$(line_after "$opened" ' call Pelox_SendFrame 1001 ')
click 198 57 # "Karte 2": card 1 is stopped, and waits alertably through two timer periods
stopping=$(line_after "$fed" ' call Pelox_StopFrame 1001 ')
stopped=$(line_after "$stopping" ' return Pelox_StopFrame 1001 ')
line_after "$stopped" ' call Pelox_SendFrame 1002 ' >/dev/null
if grep -q ' nested ' "$log"; then
    fail "the library was entered from inside its own call: $(grep -m 3 ' nested ' "$log" | tr '\n' ';')"
fi
echo "alertable_wine: the ticks waited for Pelox_StopFrame to return, then went on to card 2"
