# The window's tests on the tests' scriptable card library, sourced once a test has set `name`
# (how its messages begin), `zip`, `winclick` and `fake` (the library): fail() shows the
# library's last calls and the program's output; the zip is unpacked with that library beside
# the program, Wine started, and `click X Y` clicks into the window.
caption='Beispiel Programm Pelox Ausgabe'
fail() {
    echo "$name: $*" >&2
    [ -f "${log:-}" ] && tail -n 30 "$log" | sed 's/^/  library: /' >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/wine_x11.sh"
log="$work/calls.log"
wine_unpack "$zip"
cp "$fake" "$work/Pelox.dll"
wine_start
click() { wine "$winclick" click "$caption" "$1" "$2" >/dev/null || fail "could not click at $1,$2"; }
