#!/usr/bin/env bash
# The recording's files on Windows, under Wine, from the unpacked zip. A start that gets no
# window (a platform Qt cannot use) ends with status 1 and a message, every file of an older
# recording as it was. While the program records on the simulated card, a second one started
# with the same --record name is refused with status 2, naming the first's process, and changes
# nothing: the first's files go on from the bytes they had, and once it ends its recording reads
# whole, with every frame it sent.
# Usage: record_held_wine.sh ZIP WINCLICK_EXE CORE_TESTS_EXE
set -euo pipefail
zip=$1 winclick=$2 core_tests=$3
caption='Beispiel Programm Pelox Ausgabe'
fail() {
    echo "record_held_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

wine_unpack "$zip"
sim=$(wine_path "$dir/simulator/Pelox.dll")
take=$(wine_path "$work/take.ild")
wine_start
export PELOX_SIM_CARDS=1

# No window: every file of the older recording kept.
printf 'ILDA of an older recording' >"$work/take.ild"
printf 'ILDA, its second part' >"$work/take-2.ild"
printf 'time_ms,card\n1.000,1\n' >"$work/take.csv"
sums=$(sha256sum "$work"/take*)
# Wine hands a Unix variable QT_* to no Windows program; WINEQT_* becomes its QT_*. Without a
# console window Qt shows its reason in a box of its own first, answered here by Enter.
WINEQT_QPA_PLATFORM=gibtesnicht timeout 120 wine "$dir/pelox-ausgabe.exe" --record "$take" \
    >"$work/nowindow.log" 2>&1 &
app=$!
wine "$winclick" wait pelox-ausgabe 60 >/dev/null || fail "without a window, Qt showed no box"
echo "record_held_wine: Qt's box says \"$(wine "$winclick" text pelox-ausgabe | tr -d '\r')\""
wine "$winclick" enter pelox-ausgabe
status=0
wait "$app" || status=$?
app=""
cat "$work/nowindow.log"
[ "$status" = 1 ] || fail "without a window: exit status $status, expected 1"
grep -q 'pelox-ausgabe: das Fenster lässt sich nicht öffnen' "$work/nowindow.log" \
    || fail "without a window, not said"
[ "$(sha256sum "$work"/take*)" = "$sums" ] || fail "without a window, the files changed"
echo "record_held_wine: a start without a window said so and kept every file"

# A second start while the first records.
PELOX_SIM_LOG="$(wine_path "$work/sim.log")" wine "$dir/pelox-ausgabe.exe" --bibliothek "$sim" \
    --record "$take" >"$work/program.log" 2>&1 &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
wine "$winclick" click "$caption" 72 52 || fail "could not click the search button"
wait_until 20 grep -q '^open card 1 ' "$work/sim.log" || fail "card 1 was never opened"
sleep 0.5 # the search's last pause: a click now would wait for it
wine "$winclick" click "$caption" 72 100 || fail "could not click the start button"
sends() { grep -c '^send ' "$work/sim.log" || true; }
sent_at_least() { [ "$(sends)" -ge "$1" ]; }
wait_until 30 sent_at_least 3 || fail "fewer than 3 frames were sent"
cp "$work/take.ild" "$work/before.ild"
cp "$work/take.csv" "$work/before.csv"
status=0
timeout 120 wine "$dir/pelox-ausgabe.exe" --bibliothek "$sim" --record "$take" \
    >"$work/second.log" 2>&1 || status=$?
cat "$work/second.log"
[ "$status" = 2 ] || fail "the second start: exit status $status, expected 2"
grep -Eq "^pelox-ausgabe: Aufnahme nicht möglich: .*take\.ild wird schon aufgezeichnet \(Prozess [1-9][0-9]*\)" \
    "$work/second.log" || fail "the second start did not say the file is held"
for file in take.ild take.csv; do
    cmp -s -n "$(stat -c %s "$work/before.${file#take.}")" "$work/before.${file#take.}" \
        "$work/$file" || fail "$file was changed by the second start"
done
wait_until 30 sent_at_least "$(($(sends) + 2))" || fail "the first stopped sending"
wine "$winclick" close "$caption" || fail "no close button"
wine "$winclick" gone "$caption" 30 || fail "the program did not end"
wait "$app" || fail "the first program ended with status $?"
app=""
sent=$(sends)
logged=$(grep -c ',send,' "$work/take.csv" || true)
[ "$logged" = "$sent" ] || fail "$sent frames sent, $logged in the log"
ILDA_FILE="$take" ILDA_CLOSED=1 ILDA_FRAMES="$sent" timeout 120 wine "$core_tests" \
    --test-suite=ilda-cut || fail "the first recording does not read whole"
echo "record_held_wine: the second start refused; the first recording whole, all $sent frames"
