#!/usr/bin/env bash
# Signals to pelox-pruefen. During the measuring (INT, TERM, HUP: a terminal that closed): the
# cards are stopped and closed, the JSON report is written, and the run ends with status 1.
# SIGHUP ignored from the start, as nohup leaves it (HUP-ignored): it stays ignored, and the run
# goes to its end. During a call that hangs (TERM-hung), and a second signal while the cards are
# being closed (TERM-then-INT): the process ends at once by the signal.
# Usage: pruefen_interrupt.sh PELOX_PRUEFEN SIMULATOR_DIR FAKE_LIBRARY_DIR CASE
set -uo pipefail
program=$1 sim=$2 fake=$3 case_=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out log=$work/calls.log
fail() { cat "$out"; echo "pruefen_interrupt: $*" >&2; exit 1; }
# A program started with & from a script has SIGINT ignored, and keeps it ignored: it gets the
# default, as from a terminal.
run="env --default-signal=INT"
# Waits until the file has a line matching the pattern; a generous bound only catches a hang.
await() { for _ in $(seq 400); do grep -q -- "$2" "$1" 2>/dev/null && return; sleep 0.05; done
          fail "no line matching $2 in $1"; }

case $case_ in
    INT|TERM|HUP)
        LD_LIBRARY_PATH=$sim $run "$program" --sekunden 30 --json "$work/report.json" >"$out" 2>&1 &
        pid=$!
        await "$out" '^4\. Karte 2 öffnen' # the measuring begins
        sleep 0.3
        kill -"$case_" "$pid" ;;
    HUP-ignored)
        (trap '' HUP; LD_LIBRARY_PATH=$sim exec "$program" --sekunden 0.3 >"$out" 2>&1) &
        pid=$!
        await "$out" '^4\. Karte 2 öffnen'
        kill -HUP "$pid" ;;
    TERM-hung)
        LD_LIBRARY_PATH=$fake FAKE_HANG_ENTRY=Pelox_WaitForBuffer FAKE_CALL_LOG=$log \
            $run "$program" --zeitlimit 60 >"$out" 2>&1 &
        pid=$!
        await "$log" ' call Pelox_WaitForBuffer '
        sleep 0.7 # the call has hung for longer than a card call ever takes
        kill -TERM "$pid" ;;
    TERM-then-INT)
        # Every call takes 100 ms, so closing three cards takes 600 ms.
        LD_LIBRARY_PATH=$fake FAKE_CALL_DELAY_MS=100 FAKE_CALL_LOG=$log \
            $run "$program" --sekunden 30 >"$out" 2>&1 &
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
closed='^7\. Karte [0-9]* stoppen und schließen: Ergebnis 0 und 0 – bestanden'
case $case_ in
    INT|TERM|HUP)
        [ "$status" = 1 ] || fail "exit status $status, expected 1"
        [ "$(grep -c "$closed" "$out")" = 2 ] || fail "not every card was stopped and closed"
        grep -q '^Abgebrochen' "$out" || fail "no word of the interruption"
        jq -e '.result == "failed"' "$work/report.json" >/dev/null \
            || fail "no JSON report of the interrupted run" ;;
    HUP-ignored)
        [ "$status" = 0 ] || fail "exit status $status, expected 0"
        [ "$(grep -c "$closed" "$out")" = 2 ] || fail "not every card was stopped and closed"
        grep -qx 'Ergebnis: alle Prüfungen bestanden' "$out" \
            || fail "the run did not go to its end" ;;
    TERM-hung)
        [ "$status" = $((128 + 15)) ] || fail "exit status $status, expected the end by SIGTERM"
        grep -q '^Abgebrochen, während ein Aufruf nicht zurückkehrt' "$out" \
            || fail "no word of the call that hangs" ;;
    TERM-then-INT)
        [ "$status" = $((128 + 2)) ] || fail "exit status $status, expected the end by SIGINT"
        ! grep -q '^Ergebnis' "$out" || fail "the run went on to its end" ;;
esac
