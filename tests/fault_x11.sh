#!/usr/bin/env bash
# A fault while cards are open, in a real X window (Xvfb), on the tests' scriptable library and
# its three cards: the library crashes or aborts in a call during output. The cards are stopped,
# then closed, each once, from the program's own thread for it (the window's is parked where it
# faulted), standard error says what happened, and the process ends as the fault would have. A
# second fault or a hang in that last stop ends it at once.
#   crash-send:   an access violation in Pelox_SendFrame, while recording: SIGSEGV's status, and
#                 the recording's log has every stop and close
#   crash-poll:   an illegal instruction in Pelox_WaitForBuffer: SIGILL's status
#   abort-send:   abort() in Pelox_SendFrame: SIGABRT's status
#   second-fault: the crash in Pelox_SendFrame, then abort() in the last stop: SIGABRT's status
#                 at once, no card closed
#   hang:         the crash in Pelox_SendFrame, then a Pelox_StopFrame that does not return:
#                 said, and ended after the limit with status 70
#   own-fault:    SIGSEGV sent to the program during output (to its main thread, the window's,
#                 which takes a signal sent to the process first), as a fault of its own: the
#                 last stop as above, SIGSEGV's status
#   no-card:      the same before any card was opened: its ordinary course, nothing said
# Usage: fault_x11.sh PROGRAM FAKE_DIR CASE
set -euo pipefail
program=$1 fakedir=$2 case_=$3
. "$(dirname "$0")/x11.sh"

fail() {
    echo "fault ($case_): $*" >&2
    [ -f "$work/calls.log" ] && sed 's/^/  library: /' "$work/calls.log" | tail -n 30 >&2
    sed 's/^/  program: /' "$work/program.log" >&2 2>/dev/null || true
    exit 1
}

# The library's call log: every card opened, then stopped, then closed, once each, and no frame
# after the first stop.
expect_order() {
    awk -f "$(dirname "$0")/fake_cards_closed.awk" "$work/calls.log" >"$work/check" ||
        fail "$(cat "$work/check")"
}

# Waits up to 20 s for the program to end, and sets status to its exit status.
wait_for_end() {
    for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$app" || status=$?
    app=
}

ulimit -c 0 # the faults' default action writes no core file
x11_start
args=()
script=(FAKE_CRASH_ENTRY=Pelox_SendFrame FAKE_CRASH=access)
expected_status=139 # 128 + SIGSEGV
said="Die Pelox-Bibliothek ist in einem Aufruf abgestürzt (Speicherzugriffsfehler (SIGSEGV)): alle Karten gestoppt und geschlossen"
closes=1
case $case_ in
    crash-send) args=(--record "$work/crash.ild") ;;
    crash-poll)
        script=(FAKE_CRASH_ENTRY=Pelox_WaitForBuffer FAKE_CRASH=illegal)
        expected_status=132 said="abgestürzt (ungültiger Befehl (SIGILL))" ;;
    abort-send)
        script=(FAKE_ABORT_ENTRY=Pelox_SendFrame)
        expected_status=134 said="abgestürzt (abort() (SIGABRT))" ;;
    second-fault)
        script+=(FAKE_ABORT_ENTRY=Pelox_StopFrame)
        expected_status=134 said="" closes=0 ;;
    hang)
        script+=(FAKE_HANG_ENTRY=Pelox_StopFrame FAKE_HANG_MS=60000)
        expected_status=70 said="dauert zu lange: das Programm endet sofort" closes=0 ;;
    own-fault|no-card)
        script=(FAKE_CALL_DELAY_MS=0)
        said="abgestürzt (Speicherzugriffsfehler (SIGSEGV)): alle Karten gestoppt und geschlossen" ;;
    *) fail "unknown case" ;;
esac

env --default-signal=INT -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$fakedir" \
    FAKE_CALL_LOG="$work/calls.log" "${script[@]}" QT_QPA_PLATFORM=xcb "$program" \
    "${args[@]}" 2>"$work/program.log" &
app=$!
wid=$(x11_window)
if [ "$case_" = no-card ]; then
    kill -SEGV "$app"
    wait_for_end
    [ "$status" = 139 ] || fail "exit status $status, expected 139"
    ! grep -q 'abgestürzt' "$work/program.log" || fail "a last stop was said without a card open"
    [ ! -s "$work/calls.log" ] || fail "the library was called"
    echo "fault ($case_): exit status $status, nothing called, nothing said"
    exit 0
fi
click_search
wait_until 20 grep -q ' return Pelox_OpenDevice 3 ' "$work/calls.log" ||
    fail "the search did not open the cards"
# "Starte Ausgabe" once the search's last pause has ended and the button is enabled.
for _ in $(seq 40); do
    click_start 2>/dev/null || break
    grep -q -E ' call Pelox_(SendFrame|WaitForBuffer) ' "$work/calls.log" && break
    sleep 0.25
done
if [ "$case_" = own-fault ]; then
    sent_three() { [ "$(grep -c ' call Pelox_SendFrame ' "$work/calls.log")" -ge 3 ]; }
    wait_until 20 sent_three || fail "output did not start"
    kill -SEGV "$app"
fi
wait_for_end
[ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"
if [ -n "$said" ]; then
    grep -qF "$said" "$work/program.log" || fail "standard error does not say: $said"
fi
if [ "$closes" = 0 ]; then
    [ "$(grep -c ' call Pelox_StopFrame ' "$work/calls.log")" = 1 ] &&
        ! grep -q ' call Pelox_CloseDevice ' "$work/calls.log" ||
        fail "the last stop went on after its own fault or hang"
else
    expect_order
fi
if [ "$case_" = crash-send ]; then
    [ "$(grep -c ',stop,' "$work/crash.csv")" = 3 ] && [ "$(grep -c ',close,' "$work/crash.csv")" = 3 ] ||
        fail "the recording's log lacks the stops and closes: $(tail -n 5 "$work/crash.csv")"
fi
echo "fault ($case_): exit status $status, the cards as expected"
