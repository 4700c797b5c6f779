#!/usr/bin/env bash
# --record names that would write or remove the --figur file, or write the log onto the
# recording: refused with status 2 before the window opens, naming both, and every file is left
# as it was. Usage: record_names.sh PROGRAM ILDA_FILE
set -uo pipefail
program=$1 sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "record-names: $*" >&2; exit 1; }

cp "$sample" "$work/show-2.ild"
cp "$sample" "$work/take.csv"
cp "$sample" "$work/figure.ild"
ln "$work/figure.ild" "$work/linked.ild"
# figure|record|what is said
while IFS='|' read -r figure record said; do
    output=$("$program" --figur "$work/$figure" --record "$work/$record" 2>&1)
    status=$?
    echo "$output"
    [ "$status" = 2 ] || fail "--figur $figure --record $record: exit status $status, expected 2"
    grep -Fq -- "$said" <<<"$output" || fail "--figur $figure --record $record: not said: $said"
done <<ROWS
show-2.ild|show.ild|würde die Figur $work/show-2.ild als Teil $work/show-2.ild einer älteren Aufnahme entfernen
take.csv|take.ild|würde die Figur $work/take.csv mit dem Protokoll $work/take.csv überschreiben
figure.ild|linked.ild|--record $work/linked.ild würde die Figur $work/figure.ild überschreiben
take.csv|take.csv|--record braucht einen Dateinamen auf .ild, nicht $work/take.csv
ROWS
for kept in show-2.ild take.csv figure.ild; do
    cmp -s "$sample" "$work/$kept" || fail "$kept was changed"
done
[ ! -e "$work/show.ild" ] && [ ! -e "$work/take.ild" ] || fail "a recording was started"
echo "record-names: every row refused, every file kept"
