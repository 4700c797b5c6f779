#!/usr/bin/env bash
# One owner per simulated card on Windows, as a real card allows: the program from the unpacked
# zip holds card 1 after a search, and pelox-pruefen.exe, on the same simulator, cannot open it;
# once the program closed it (the close button) or was killed (kill -9), pelox-pruefen.exe can.
# Each program's simulator log is the witness of what it opened.
# Usage: owner_wine.sh ZIP WINCLICK_EXE
set -euo pipefail
zip=$1 winclick=$2
caption='Beispiel Programm Pelox Ausgabe'
fail() {
    echo "owner_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    [ -f "$work/check.out" ] && tail -n 12 "$work/check.out" | sed 's/^/  pelox-pruefen: /' >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

wine_unpack "$zip"
sim=$(wine_path "$dir/simulator/Pelox.dll")
wine_start
export PELOX_SIM_CARDS=1
mkdir -p "$work/elsewhere"

start_program() {
    rm -f "$work/program-sim.log"
    (cd "$work/elsewhere" && PELOX_SIM_LOG="$(wine_path "$work/program-sim.log")" \
        exec wine "$dir/pelox-ausgabe.exe" --bibliothek "$sim" >"$work/program.log" 2>&1) &
    app=$!
    wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
    wine "$winclick" click "$caption" 72 52 || fail "could not click the search button"
    for _ in $(seq 200); do
        grep -q '^open card 1 ' "$work/program-sim.log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the program did not open card 1"
}
# "yes" when pelox-pruefen.exe opened card 1, "no" when it could not.
check_opens() {
    rm -f "$work/check-sim.log"
    (cd "$work/elsewhere" && PELOX_SIM_LOG="$(wine_path "$work/check-sim.log")" \
        timeout 120 wine "$dir/pelox-pruefen.exe" --bibliothek "$sim" --sekunden 0.1 \
        </dev/null >"$work/check.out" 2>&1) || true
    # The log is made at the simulator's first call: pelox-pruefen.exe got as far as the cards.
    [ -f "$work/check-sim.log" ] || fail "pelox-pruefen.exe did not reach the simulator"
    if grep -q '^open card 1 ' "$work/check-sim.log"; then echo yes; else echo no; fi
}

start_program
[ "$(check_opens)" = no ] || fail "pelox-pruefen.exe opened card 1 while the program held it"
wine "$winclick" close "$caption" || fail "no close button"
wine "$winclick" gone "$caption" 20 || fail "the program did not end"
wait "$app" 2>/dev/null || true
app=""
[ "$(check_opens)" = yes ] || fail "pelox-pruefen.exe could not open card 1 after the program closed it"
echo "owner_wine: card 1 was the program's alone, and free once the program closed it"

start_program
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=""
[ "$(check_opens)" = yes ] || fail "pelox-pruefen.exe could not open card 1 after the program was killed"
echo "owner_wine: card 1 was free once the program was killed"
