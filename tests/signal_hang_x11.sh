#!/usr/bin/env bash
# A signal while a card library call never returns: the window's thread does not answer, so the
# program says on standard error that it waits for the card library, and a second signal (twice)
# or 5 s after the first (once) ends it by the signal's default action. The library is the
# tests' scriptable one with the entry point ENTRY hanging, in a real X window (Xvfb): with
# Pelox_GetApiVersion the search hangs before the signal; with Pelox_StopFrame the search ends,
# and the close that the signal starts hangs. The end is read from the raw wait status, so an
# exit with status 128+n does not pass for an end by signal n.
# Usage: signal_hang_x11.sh PROGRAM FAKE_LIBRARY_DIR SIGNAL once|twice ENTRY
set -euo pipefail
program=$1 simdir=$2 signal=$3 times=$4 entry=$5
. "$(dirname "$0")/x11.sh"

fail() {
    echo "signal during a hanging call ($entry, $signal, $times): $*" >&2
    sed 's/^/  program: /' "$work/program.log" >&2 2>/dev/null || true
    exit 1
}

x11_start

# The program is a child of a small reporter that writes its pid, then how it ended.
FAKE_HANG_ENTRY=$entry FAKE_HANG_MARK="$work/hanging" PID_FILE="$work/pid" \
    env --default-signal=INT -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$simdir" QT_QPA_PLATFORM=xcb \
    perl -e 'my $pid = fork() // die "fork: $!";
             if ($pid == 0) { exec @ARGV or die "exec: $!" }
             open(my $f, ">", $ENV{PID_FILE}) or die; print $f "$pid\n"; close $f;
             waitpid($pid, 0);
             print +($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8), "\n"' \
    -- "$program" 2>"$work/program.log" >"$work/end" &
reporter=$!
for _ in $(seq 50); do [ -s "$work/pid" ] && break; sleep 0.1; done
app=$(cat "$work/pid")
wid=$(x11_window)

wait_for_hang() {
    for _ in $(seq 100); do [ -e "$work/hanging" ] && return 0; sleep 0.1; done
    fail "$entry was never called"
}

click_search
if [ "$entry" = Pelox_GetApiVersion ]; then
    wait_for_hang
else
    sleep 1 # the search's five calls and their pauses
fi

first=$(date +%s%N)
kill "-$signal" "$app"
[ "$entry" = Pelox_GetApiVersion ] || wait_for_hang
if [ "$times" = twice ]; then
    sleep 0.05
    kill "-$signal" "$app"
fi
# A generous bound, to catch a program that does not end at all.
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
ended=$(date +%s%N)
wait "$reporter" || true
app=
elapsed_ms=$(((ended - first) / 1000000))

number=$(kill -l "$signal")
[ "$(cat "$work/end")" = "signal $number" ] || fail "ended by $(cat "$work/end"), not signal $number"
grep -q 'wartet auf die Kartenbibliothek' "$work/program.log" \
    || fail "standard error does not say that it waits for the card library"
if [ "$times" = once ]; then
    # One signal alone ends it only 5 s after it came.
    [ "$elapsed_ms" -ge 4900 ] || fail "ended ${elapsed_ms} ms after a single signal, before 5 s"
fi
echo "signal during a hanging call ($entry, $signal, $times): said so, ended by SIG$signal after ${elapsed_ms} ms"
