#!/usr/bin/env bash
# Starts of --record that end before the window is up, and names that are no regular file: each
# said, with its status, at once (a FIFO is never waited on; a name is refused before any display
# is asked for), and every file of the folder, an older recording's included, left as it was,
# byte for byte; a file the start made for itself is gone again.
# Usage: record_start.sh PROGRAM
set -uo pipefail
shopt -s nullglob
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "record-start: $*" >&2; exit 1; }

# Every name of the folder with its kind, and a regular file's bytes as their checksum.
snapshot() {
    local f
    for f in "$work"/take*; do
        if [ -f "$f" ] && [ ! -L "$f" ]; then
            echo "$(basename "$f") $(sha256sum <"$f")"
        else
            echo "$(basename "$f") $(stat -c %F "$f") $(readlink "$f")"
        fi
    done
}

# name|environment|the name recorded under|status|what is said (display 64998: one no X server
# here takes, as Xvfb -displayfd counts from 0)
while IFS='|' read -r name environment record want said; do
    rm -rf "${work:?}"/take*
    printf 'ILDA of an older recording' >"$work/take.ild"
    printf 'ILDA, its second part' >"$work/take-2.ild"
    printf 'time_ms,card\n1.000,1\n' >"$work/take.csv"
    case $name in
        fifo) rm "$work/take.ild" && mkfifo "$work/take.ild" ;;
        fifoLog) rm "$work/take.csv" && mkfifo "$work/take.csv" ;;
        device) rm "$work/take.ild" && ln -s /dev/full "$work/take.ild" ;;
        noDisplayNew) rm "$work"/take* ;; # the files the start made for it go again
    esac
    before=$(snapshot)
    # shellcheck disable=SC2086 # the environment is words
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment \
        timeout 60 "$program" --record "$work/$record" 2>&1)
    status=$?
    echo "$name: $output"
    [ "$status" = "$want" ] || fail "$name: exit status $status, expected $want"
    grep -Fq -- "pelox-ausgabe: $said" <<<"$output" || fail "$name: not said: $said"
    [ "$(snapshot)" = "$before" ] || fail "$name: files changed: $(snapshot)"
done <<ROWS
noDisplay|QT_QPA_PLATFORM=xcb DISPLAY=:64998|take.ild|1|das Fenster lässt sich nicht öffnen
noDisplayNew|QT_QPA_PLATFORM=xcb DISPLAY=:64998|take.ild|1|das Fenster lässt sich nicht öffnen
displayUnset||take.ild|1|das Fenster lässt sich nicht öffnen
platformRefused|QT_QPA_PLATFORM=gibtesnicht|take.ild|1|das Fenster lässt sich nicht öffnen
fifo||take.ild|2|Aufnahme nicht möglich: $work/take.ild ist keine gewöhnliche Datei, sondern eine benannte Pipe
fifoLog||take.ild|2|Aufnahme nicht möglich: $work/take.csv ist keine gewöhnliche Datei, sondern eine benannte Pipe
device||take.ild|2|Aufnahme nicht möglich: $work/take.ild ist keine gewöhnliche Datei, sondern ein Gerät
ROWS
echo "record-start: every start refused as said, every file kept"
