#!/usr/bin/env bash
# The window on Windows with a Pelox.dll that lacks one entry point (the tests' scriptable library
# built without it): the search binds every entry point before it opens a card, so no call reaches
# the library, no card is opened, and standard error names the entry point; "Starte Ausgabe"
# stays without effect.
# Usage: missing_entry_wine.sh ZIP WINCLICK_EXE FAKE_PELOX_DLL ENTRY_POINT
set -euo pipefail
zip=$1 winclick=$2 fake=$3 entry=$4
name="missing_entry_wine ($entry)"
. "$(dirname "$0")/fake_window.sh"

(cd "$work" && FAKE_CALL_LOG="$(wine_path "$log")" exec wine "$dir/pelox-ausgabe.exe" \
    --bibliothek "$(wine_path "$work/Pelox.dll")" >"$work/program.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
click 72 52 # "Suche alle Pelox Karten"
wait_until 30 grep -q "$entry" "$work/program.log" || fail "standard error does not name $entry"
click 72 100 # "Starte Ausgabe": disabled, since no card was opened
click 72 52 # a second search fails the same way
sleep 1 # that nothing reaches the library for a span: no event to wait for
[ ! -s "$log" ] || fail "a call reached the library"
wine "$winclick" close "$caption" >/dev/null || fail "no close button"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || { app=""; break; }; sleep 0.1; done
[ -z "$app" ] || fail "the program did not end"
echo "missing_entry_wine ($entry): no call reached the library, $entry named"
