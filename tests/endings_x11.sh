#!/usr/bin/env bash
# The endings that do not go through the window's close, or would not reach it, in a real X
# window (Xvfb) on two simulated cards; in every case the simulator's log must show each opened
# card stopped and then closed, and no frame after the first stop.
#   x-lost:        the X server ends during output and recording: Qt ends the program (exit
#                  status 1); on the way out the cards are stopped and closed, and the recording
#                  is finished after them (its log has the stops and closes, its frames their
#                  totals and the closing header, read by the core tests' own reader).
#   stderr-closed: standard error a pipe whose reader has gone, and a recording that fails under a
#                  file size limit: the failed write to standard error ends nothing, the cards are
#                  fed on, and SIGTERM ends the program with status 3.
#   nohup:         started with SIGHUP ignored: SIGHUP during output changes nothing; SIGTERM
#                  then ends the program with status 0.
#   version-box:   the old-version box of a search open ("alte Pelox.dll"): SIGTERM closes it
#                  and ends the program with status 0, with no card opened after the signal.
# Usage: endings_x11.sh PROGRAM SIMULATOR_DIR CORE_TESTS CASE
set -euo pipefail
program=$1 simdir=$2 core_tests=$3 case_=$4
. "$(dirname "$0")/x11.sh"

fail() {
    echo "endings ($case_): $*" >&2
    [ -f "$work/sim.log" ] && sed 's/^/  sim: /' "$work/sim.log" >&2
    sed 's/^/  program: /' "$work/program.log" >&2 2>/dev/null || true
    exit 1
}

# Waits up to 10 s for the program to end, and sets status to its exit status.
wait_for_end() {
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "the program did not end"
    status=0
    wait "$app" || status=$?
    app=
}

# Per handle: opened, then stopped, then closed; and no frame anywhere after the first stop.
expect_all_closed() {
    awk -v min="${1:-1}" -f "$(dirname "$0")/cards_closed.awk" "$log" >"$work/check" ||
        fail "$(cat "$work/check")"
}

x11_start

case $case_ in
    x-lost)
        x11_program --record "$work/lost.ild"
        x11_search
        click_start
        wait_for_sends 3
        kill "$xvfb"
        xvfb=
        wait_for_end
        [ "$status" = 1 ] || fail "exit status $status, expected Qt's 1"
        expect_all_closed 2
        [ "$(grep -c ',stop,' "$work/lost.csv")" -ge 2 ] \
            && [ "$(grep -c ',close,' "$work/lost.csv")" = 2 ] \
            || fail "the recording's log lacks the stops and closes: $(tail -n 5 "$work/lost.csv")"
        ILDA_FILE="$work/lost.ild" ILDA_CLOSED=1 LD_LIBRARY_PATH="$simdir" "$core_tests" \
            --test-suite=ilda-cut >/dev/null || fail "the recording was not finished" ;;
    stderr-closed)
        # 10 KiB per file for the program alone: three 402-point frames fit, the fourth does not.
        log="$work/sim.log"
        limit=$(ulimit -S -f)
        ulimit -S -f 10
        env --default-signal=INT -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$simdir" PELOX_SIM_LOG="$log" \
            PELOX_SIM_CARDS=2 PELOX_SIM_SHM=off QT_QPA_PLATFORM=xcb \
            "$program" --record "$work/full.ild" 2> >(exec true) &
        app=$!
        ulimit -S -f "$limit"
        wid=$(x11_window)
        x11_search
        click_start
        # The fourth frame fails the recording, and its end is written to standard error.
        wait_for_sends 8
        [ "$(grep -c '^send ' "$log")" -ge 8 ] || fail "the cards were not fed on"
        kill -TERM "$app"
        wait_for_end
        [ "$status" = 3 ] || fail "exit status $status, expected 3"
        expect_all_closed 2 ;;
    nohup)
        (trap '' HUP; x11_program; echo "$app" >"$work/pid"; wait "$app") &
        runner=$!
        for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
        app=$(cat "$work/pid") wid=$(x11_window) log="$work/sim.log"
        x11_search
        click_start
        wait_for_log '^send card 1 '
        kill -HUP "$app"
        sent=$(grep -c '^send ' "$log")
        wait_for_sends $((sent + 3))
        [ "$(grep -c '^send ' "$log")" -ge $((sent + 3)) ] || fail "output ended with SIGHUP"
        ! grep -q '^stop ' "$log" || fail "SIGHUP stopped the cards"
        kill -TERM "$app"
        for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
        status=0
        wait "$runner" || status=$?
        app=
        [ "$status" = 0 ] || fail "exit status $status, expected 0"
        expect_all_closed 2 ;;
    version-box)
        PELOX_SIM_VERSION=200 x11_program
        click_search
        # The box is the program's second window.
        for _ in $(seq 100); do
            [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -ge 2 ] && break
            sleep 0.1
        done
        [ "$(xdotool search --onlyvisible --pid "$app" | wc -l)" -ge 2 ] || fail "no box appeared"
        kill -TERM "$app"
        wait_for_end
        [ "$status" = 0 ] || fail "exit status $status, expected 0"
        ! grep -q '^open ' "$log" || fail "a card was opened after the signal"
        expect_all_closed 0 ;;
    *) echo "unknown case $case_" >&2; exit 2 ;;
esac
opened=$(grep -c '^open ' "$log" || true)
echo "endings ($case_): $opened cards opened, stopped and closed, exit $status"
