#!/usr/bin/env bash
# A second start on a recording under way: the program records in a real X window (Xvfb) on the
# simulated cards; a second one started with the same --record name is refused with status 2,
# naming the first's process, and changes nothing: the first's files go on from the bytes they
# had, and once it ends its recording reads whole, with every frame it sent.
# Usage: record_held_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS
set -euo pipefail
program=$1 simdir=$2 core_tests=$3
. "$(dirname "$0")/x11.sh"
fail() { echo "record-held: $*" >&2; exit 1; }

x11_start

x11_program --record "$work/take.ild"
x11_search
click_start
wait_for_sends 3
cp "$work/take.ild" "$work/before.ild"
cp "$work/take.csv" "$work/before.csv"
status=0
output=$(env LD_LIBRARY_PATH="$simdir" PELOX_SIM_SHM=off QT_QPA_PLATFORM=offscreen \
    timeout 60 "$program" --record "$work/take.ild" 2>&1) || status=$?
echo "$output"
[ "$status" = 2 ] || fail "the second start: exit status $status, expected 2"
said="pelox-ausgabe: Aufnahme nicht möglich: $work/take.ild wird schon aufgezeichnet (Prozess $app)"
grep -Fxq -- "$said" <<<"$output" || fail "not said: $said"
# The files only grew: the bytes before the second start are still their start.
for file in take.ild take.csv; do
    cmp -s -n "$(stat -c %s "$work/before.${file#take.}")" "$work/before.${file#take.}" \
        "$work/$file" || fail "$file was changed by the second start"
done
wait_for_sends "$(($(grep -c '^send ' "$log") + 2))"
kill -TERM "$app"
wait "$app" || fail "the first program ended with status $?"
app=
sent=$(grep -c '^send ' "$log")
logged=$(grep -c ',send,' "$work/take.csv")
[ "$logged" = "$sent" ] || fail "$sent frames sent, $logged in the log"
ILDA_FILE="$work/take.ild" ILDA_CLOSED=1 ILDA_FRAMES="$sent" LD_LIBRARY_PATH="$simdir" \
    "$core_tests" --test-suite=ilda-cut || fail "the first recording does not read whole"
echo "record-held: the second start refused; the first recording whole, all $sent frames"
