#!/usr/bin/env bash
# The window on Windows with a card library that crashes or aborts in Pelox_SendFrame during
# output (the tests' scriptable library): the window's thread is parked where it faulted, and a
# thread of the program's own stops every card, then closes each, once, says what happened on
# standard error (redirected here, so no box) and ends the process with the fault's code.
#   crash: an access violation (0xC0000005; status 5, its low byte, under Wine)
#   abort: abort(), the C runtime's SIGABRT (status 3, as the runtime ends the process)
# Usage: fault_wine.sh ZIP WINCLICK_EXE FAKE_PELOX_DLL CASE
set -euo pipefail
zip=$1 winclick=$2 fake=$3 case_=$4
name="fault_wine ($case_)"
. "$(dirname "$0")/fake_window.sh"

case $case_ in
    crash) script=(FAKE_CRASH_ENTRY=Pelox_SendFrame FAKE_CRASH=access) expected=5
        said="abgestürzt (Zugriffsverletzung (Ausnahme 0xC0000005))" ;;
    abort) script=(FAKE_ABORT_ENTRY=Pelox_SendFrame) expected=3
        said="abgestürzt (abort())" ;;
    *) fail "unknown case" ;;
esac

click() { wine "$winclick" click "$caption" "$1" "$2" >/dev/null 2>&1; }
(cd "$work" && exec env FAKE_CALL_LOG="$(wine_path "$log")" "${script[@]}" wine \
    "$dir/pelox-ausgabe.exe" --bibliothek "$(wine_path "$work/Pelox.dll")" \
    >"$work/program.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
click 72 52 # "Suche alle Pelox Karten": three cards
wait_until 30 grep -q ' return Pelox_OpenDevice 3 ' "$log" || fail "the search did not end"
# "Starte Ausgabe" once the search's last pause has ended and the button is enabled.
for _ in $(seq 40); do
    click 72 100 || break
    grep -q ' call Pelox_SendFrame 1001 ' "$log" && break
    sleep 0.25
done
status=0
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
wait "$app" || status=$?
app=""
[ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
grep -qF "Die Pelox-Bibliothek ist in einem Aufruf $said: alle Karten gestoppt und geschlossen" \
    "$work/program.log" || fail "standard error does not say what happened"
awk -f "$(dirname "$0")/../fake_cards_closed.awk" "$log" >"$work/check" ||
    fail "$(cat "$work/check")"
echo "fault_wine ($case_): status $status, every card stopped and closed, said on standard error"
