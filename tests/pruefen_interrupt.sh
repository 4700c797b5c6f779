#!/usr/bin/env bash
# Ctrl+C during pelox-pruefen's measuring: the cards are stopped and closed, and the run ends
# with status 1. Usage: pruefen_interrupt.sh PELOX_PRUEFEN
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --sekunden 30 >"$out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^5\. ' "$out" && break; sleep 0.05; done
sleep 0.3
kill -INT "$pid"
wait "$pid"
status=$?
cat "$out"
[ "$status" = 1 ] || { echo "exit status $status, expected 1" >&2; exit 1; }
[ "$(grep -c '^7\. Karte [0-9]* stoppen und schließen: Ergebnis 0 und 0 – bestanden' "$out")" = 2 ] \
    || { echo "not every card was stopped and closed" >&2; exit 1; }
grep -q '^Abgebrochen' "$out" || { echo "no word of the interruption" >&2; exit 1; }
