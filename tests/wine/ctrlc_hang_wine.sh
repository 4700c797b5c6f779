#!/usr/bin/env bash
# Ctrl+C in the console the window program was started from, while a card library call never
# returns (the tests' scriptable library, Pelox_GetApiVersion hanging in the search): the
# window's thread does not answer, so the program says in the console that it waits for the card
# library, and a second Ctrl+C (twice) or 5 s after the first (once) ends it at once.
# Usage: ctrlc_hang_wine.sh ZIP WINCLICK_EXE FAKE_PELOX_DLL once|twice
set -euo pipefail
zip=$1 winclick=$2 fake=$3 times=$4
caption='Beispiel Programm Pelox Ausgabe'
fail() {
    echo "ctrlc_hang_wine ($times): $*" >&2
    [ -f "$work/ctrlc.log" ] && console | sed 's/^/  console: /' >&2
    exit 1
}
# What the console showed, without Wine's cursor movements.
console() { sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/ctrlc.log" | tr -d '\r'; }
. "$(dirname "$0")/wine_x11.sh"
wine_unpack "$zip"
cp "$fake" "$work/Pelox.dll"
wine_start

press() {
    touch "$work/press"
    for _ in $(seq 100); do [ -e "$work/press" ] || return 0; sleep 0.05; done
    fail "Ctrl+C was not pressed"
}
(cd "$work" && FAKE_HANG_ENTRY=Pelox_GetApiVersion FAKE_HANG_MARK="$(wine_path "$work/hanging")" \
    script -qec "wine '$winclick' ctrlc '$(wine_path "$work/press")' \
'$(wine_path "$dir/pelox-ausgabe.exe") --bibliothek $(wine_path "$work/Pelox.dll")'; \
echo \"status \$?\"" /dev/null >"$work/ctrlc.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
wine "$winclick" click "$caption" 72 52 || fail "could not click the search" # hangs there
for _ in $(seq 100); do [ -e "$work/hanging" ] && break; sleep 0.1; done
[ -e "$work/hanging" ] || fail "Pelox_GetApiVersion was never called"

first=$(date +%s%N)
press
if [ "$times" = twice ]; then
    sleep 0.05
    press
fi
# A generous bound, to catch a program that does not end at all.
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
ended=$(date +%s%N)
app=""
elapsed_ms=$(((ended - first) / 1000000))

text=$(console)
status=$(grep -o 'status [0-9]*' <<<"$text" | tail -n 1)
[ -n "$status" ] && [ "$status" != "status 0" ] || fail "ended with ${status:-no status}, not at once"
tr -d ' ' <<<"$text" | grep -q 'wartetaufdieKartenbibliothek' \
    || fail "the console does not say that it waits for the card library"
if [ "$times" = once ]; then
    # One Ctrl+C alone ends it only 5 s after it came.
    [ "$elapsed_ms" -ge 4900 ] || fail "ended ${elapsed_ms} ms after a single Ctrl+C, before 5 s"
fi
echo "ctrlc_hang_wine ($times): said so, ended at once ($status) after ${elapsed_ms} ms"
