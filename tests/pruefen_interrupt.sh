#!/usr/bin/env bash
# Signals to pelox-pruefen. During the measuring (INT, TERM): the cards are stopped and closed,
# and the run ends with status 1. During a call that hangs (TERM-hung), and a second signal while
# the cards are being closed (TERM-then-INT): the process ends at once by the signal.
# Usage: pruefen_interrupt.sh PELOX_PRUEFEN SIMULATOR_DIR FAKE_LIBRARY_DIR CASE
set -uo pipefail
program=$1 sim=$2 fake=$3 case_=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out log=$work/calls.log
fail() { cat "$out"; echo "pruefen_interrupt: $*" >&2; exit 1; }
# Waits until the file has a line matching the pattern; a generous bound only catches a hang.
await() { for _ in $(seq 400); do grep -q -- "$2" "$1" 2>/dev/null && return; sleep 0.05; done
          fail "no line matching $2 in $1"; }

case $case_ in
    INT|TERM)
        LD_LIBRARY_PATH=$sim "$program" --sekunden 30 >"$out" 2>&1 &
        pid=$!
        await "$out" '^4\. Karte 2 öffnen' # the measuring begins
        sleep 0.3
        kill -"$case_" "$pid" ;;
    TERM-hung)
        LD_LIBRARY_PATH=$fake FAKE_HANG_ENTRY=Pelox_WaitForBuffer FAKE_CALL_LOG=$log \
            "$program" --zeitlimit 60 >"$out" 2>&1 &
        pid=$!
        await "$log" ' call Pelox_WaitForBuffer '
        sleep 0.7 # the call has hung for longer than a card call ever takes
        kill -TERM "$pid" ;;
    TERM-then-INT)
        # Every call takes 100 ms, so closing three cards takes 600 ms.
        LD_LIBRARY_PATH=$fake FAKE_CALL_DELAY_MS=100 FAKE_CALL_LOG=$log \
            "$program" --sekunden 30 >"$out" 2>&1 &
        pid=$!
        await "$log" ' call Pelox_SendFrame '
        kill -TERM "$pid"
        await "$log" ' call Pelox_CloseDevice '
        kill -INT "$pid" ;;
    *) echo "unknown case $case_" >&2; exit 2 ;;
esac
signalled=$(date +%s)
wait "$pid"
status=$?
seconds=$(( $(date +%s) - signalled ))
cat "$out"
[ "$seconds" -lt 20 ] || fail "took $seconds s to end after the signal"
case $case_ in
    INT|TERM)
        [ "$status" = 1 ] || fail "exit status $status, expected 1"
        [ "$(grep -c '^7\. Karte [0-9]* stoppen und schließen: Ergebnis 0 und 0 – bestanden' "$out")" = 2 ] \
            || fail "not every card was stopped and closed"
        grep -q '^Abgebrochen' "$out" || fail "no word of the interruption" ;;
    TERM-hung)
        [ "$status" = $((128 + 15)) ] || fail "exit status $status, expected the end by SIGTERM"
        grep -q '^Abgebrochen, während ein Aufruf nicht zurückkehrt' "$out" \
            || fail "no word of the call that hangs" ;;
    TERM-then-INT)
        [ "$status" = $((128 + 2)) ] || fail "exit status $status, expected the end by SIGINT"
        ! grep -q '^Ergebnis' "$out" || fail "the run went on to its end" ;;
esac
