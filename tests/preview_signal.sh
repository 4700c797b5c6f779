#!/usr/bin/env bash
# pelox-vorschau ends on SIGINT, SIGTERM and SIGHUP with status 0 and not a word on its outputs.
# Usage: preview_signal.sh PELOX_VORSCHAU
set -uo pipefail
for signal in INT TERM HUP; do
    out=$(mktemp)
    QT_QPA_PLATFORM=offscreen PELOX_SIM_SHM=/pelox-test-preview-$$ \
        env --default-signal=INT "$1" >"$out" 2>&1 &
    pid=$!
    sleep 0.5
    kill "-$signal" "$pid"
    wait "$pid"
    status=$?
    words=$(grep -v '^QStandardPaths:' "$out")
    rm -f "$out"
    [ "$status" = 0 ] || { echo "SIG$signal: exit status $status" >&2; exit 1; }
    [ -z "$words" ] || { echo "SIG$signal: it said: $words" >&2; exit 1; }
done
echo "preview: ended quietly on SIGINT, SIGTERM and SIGHUP"
