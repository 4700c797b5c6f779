#!/usr/bin/env bash
# An error that ends pelox-ausgabe.exe before its window opens, under Wine, from the unpacked
# zip: started without a console (as from Explorer or a shortcut; `start /unix` gives it none),
# the text is shown in a message box ("pelox-ausgabe"), answered by Enter; started from a console
# or with standard error redirected, it is a line there and no box comes up (a box would hold the
# program, which ends on its own). --help without a console shows its text in a box too; in a
# console or redirected it prints there, each line within 80 columns, naming the Windows search
# for Pelox.dll alone. The system's part of a text is the system's own, in the user's language:
# under Wine's German resources a missing file is "Datei nicht gefunden", not the C runtime's
# "No such file or directory". With a stray ..\lib\libQt5Core.a beside the program's folder, Qt
# still loads its plugins from that folder (qt.conf).
# Usage: startup_error_wine.sh ZIP WINCLICK_EXE
set -euo pipefail
zip=$1 winclick=$2
export LANG=C.UTF-8 # the names reach Wine as UTF-8
fail() { echo "startup_error_wine: $*" >&2; exit 1; }
. "$(dirname "$0")/wine_x11.sh"

wine_unpack "$zip"
missing=$(wine_path "$work/fehlt Ä ö ß λ.ild")

wine_start

# German for the programs started with it: Wine takes the user's language from the locale's
# name. The machine may have no German locale, so the C one, which has UTF-8, is named so.
mkdir -p "$work/locale"
cp -r /usr/lib/locale/C.utf8 "$work/locale/de_DE.UTF-8"
german() { LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8 "$@"; }
not_found="Figur $missing lässt sich nicht öffnen (Datei nicht gefunden)"

# The box's text, then Enter; the program must end with it.
box_says() {
    local expected=$1 text
    wine "$winclick" wait pelox-ausgabe 60 >/dev/null || fail "no message box for: $expected"
    text=$(wine "$winclick" text pelox-ausgabe | tr -d '\r')
    [[ "$text" == "$expected"* ]] || fail "the box says \"$text\", not \"$expected\""
    wine "$winclick" enter pelox-ausgabe
    wine "$winclick" gone pelox-ausgabe 20 || fail "the box did not go with Enter"
    echo "startup_error_wine: without a console, a box says \"$text\""
}
german wine start /unix "$dir/pelox-ausgabe.exe" --figur "$missing"
box_says "$not_found"
wine start /unix "$dir/pelox-ausgabe.exe" --gibtesnicht
box_says "unbekannte Option --gibtesnicht (--help zeigt die Optionen)"
wine start /unix "$dir/pelox-ausgabe.exe" --help
box_says "Aufruf: pelox-ausgabe [Optionen]"

# From a console (a terminal, through script) and redirected: standard error, no box.
status=0
timeout 60 script -qec "wine '$dir/pelox-ausgabe.exe' --gibtesnicht" /dev/null </dev/null \
    >"$work/console.log" || status=$?
[ "$status" = 2 ] || fail "from a console: status $status, $(cat "$work/console.log")"
grep -q 'pelox-ausgabe: unbekannte Option --gibtesnicht' "$work/console.log" \
    || fail "from a console, nothing said: $(cat "$work/console.log")"
status=0
german timeout 60 wine "$dir/pelox-ausgabe.exe" --figur "$missing" 2>"$work/stderr.log" \
    || status=$?
[ "$status" = 2 ] || fail "redirected: status $status, $(cat "$work/stderr.log")"
grep -qF "pelox-ausgabe: $not_found" "$work/stderr.log" \
    || fail "redirected, standard error has: $(cat "$work/stderr.log")"
! wine "$winclick" wait pelox-ausgabe 1 >/dev/null 2>&1 || fail "a box came up beside a console"
timeout 60 wine "$dir/pelox-ausgabe.exe" --help >"$work/help.log" || fail "--help failed"
grep -q '^Aufruf: pelox-ausgabe' "$work/help.log" || fail "--help printed: $(cat "$work/help.log")"
! tr -d '\r' <"$work/help.log" | grep -E '^.{81}' || fail "--help has lines over 80 columns"
grep -q 'Pelox.dll im Ordner des Programms' "$work/help.log" || fail "--help names no Windows search"
! grep -E 'Linux|libpelox' "$work/help.log" || fail "the Windows build's --help names the Linux search"
echo "startup_error_wine: from a console and redirected, the error is a line on standard error, and no box; --help prints there"

# qt.conf beside the programs pins Qt's prefix to their folder, whatever lies around it: a stray
# ..\lib\libQt5Core.a would otherwise make Qt take the parent folder as its prefix and load its
# plugins from ..\plugins first. Wine's loader says which qwindows.dll was loaded.
[ -f "$dir/qt.conf" ] || fail "the zip has no qt.conf"
stray="$work/stray"
mkdir -p "$stray/lib" "$stray/plugins/platforms"
: >"$stray/lib/libQt5Core.a"
cp -r "$dir" "$stray/program"
cp "$dir/platforms/qwindows.dll" "$stray/plugins/platforms/"
caption='Beispiel Programm Pelox Ausgabe'
WINEDEBUG=-all,+loaddll wine "$stray/program/pelox-ausgabe.exe" 2>"$work/loaded.log" &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window: $(cat "$work/loaded.log")"
wine "$winclick" close "$caption" || fail "no close button"
wait "$app" || true
app=""
loaded=$(grep -a 'Loaded .*qwindows\.dll' "$work/loaded.log" || true)
[[ "$loaded" == *'\\stray\\program\\platforms\\qwindows.dll'* ]] \
    || fail "Qt did not take its platform plugin from the program's folder: $loaded"
[[ "$loaded" != *'\\stray\\plugins\\'* ]] \
    || fail "Qt took a plugin from beside the program's folder: $loaded"
echo "startup_error_wine: with a stray ..\\lib\\libQt5Core.a beside it, Qt takes its plugins from the program's folder (qt.conf)"
