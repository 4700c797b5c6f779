#!/usr/bin/env bash
# Paths a German card owner has, under Wine, from the unpacked zip: every folder and file named
# with Ä, ö, ß and a Greek letter (and spaces), passed on the command line and in PELOX_SIM_LOG:
#   --bibliothek from such a folder loads the simulator's Pelox.dll, whose log goes to such a
#   path; --figur from such a file plays its frames (the recording holds its frames' point
#   counts, 3, 5, 7, over and over); --record to such a name makes exactly that file and its
#   .csv, and removes the -2 part an older recording left; pelox-pruefen.exe --json to such a name writes it; a --figur that is not there is said
#   with the path as typed.
# Usage: paths_wine.sh ZIP WINCLICK_EXE
set -euo pipefail
zip=$1 winclick=$2
caption='Beispiel Programm Pelox Ausgabe'
export LANG=C.UTF-8 # the names reach Wine as UTF-8
fail() {
    echo "paths_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

name='Ä ö ß λ'
mkdir -p "$work/Pelox Ausgabe Ü" "$work/Hersteller $name" "$work/Figuren $name" \
    "$work/Aufnahmen $name" "$work/Protokoll $name"
wine_unpack "$zip" "Pelox Ausgabe Ü"
cp "$dir/simulator/Pelox.dll" "$work/Hersteller $name/Pelox.dll"

# An ILDA file of three frames (format 5) of 3, 5 and 7 points: none is the test figure's.
byte() { printf "\\x$(printf %02x "$1")"; }
word() { byte $(($1 >> 8)); byte $(($1 & 255)); }
header() { # points, frame number
    printf 'ILDA\0\0\0\005Bild\0\0\0\0Test\0\0\0\0'; word "$1"; word "$2"; word 3; printf '\0\0'
}
figure="$work/Figuren $name/Animation $name.ild"
{
    frame=0
    for points in 3 5 7; do
        header "$points" "$frame"
        for ((p = 1; p <= points; p++)); do
            word $((p * 1000)); word $((p * 500)); byte $((p == points ? 128 : 0)); printf '\377\377\377'
        done
        frame=$((frame + 1))
    done
    header 0 0
} >"$figure"
# The point counts of a recording's first frames, at most $2 of them, one a line.
point_counts() {
    local file=$1 frames=$2 at=0 size n
    size=$(stat -c %s "$file")
    while [ $((at + 32)) -le "$size" ] && [ "$frames" -gt 0 ]; do
        frames=$((frames - 1))
        n=$(od -An -tu2 --endian=big -j $((at + 24)) -N2 "$file" | tr -d ' ')
        [ "$n" = 0 ] && break
        echo "$n"
        at=$((at + 32 + 8 * n))
    done
}

wine_start

# --- The window: --bibliothek, --figur, --record, the simulator's log ----------------------------
log="$work/Protokoll $name/Karten $name.log"
recording="$work/Aufnahmen $name/Aufnahme Ü $name.ild"
# The part an older, longer recording of that name left, which the new one removes.
echo older >"$work/Aufnahmen $name/Aufnahme Ü $name-2.ild"
(cd "$work" && PELOX_SIM_LOG="$(wine_path "$log")" PELOX_SIM_CARDS=1 \
    exec wine "$dir/pelox-ausgabe.exe" --bibliothek "$(wine_path "$work/Hersteller $name/Pelox.dll")" \
    --figur "$(wine_path "$figure")" --record "$(wine_path "$recording")" \
    >"$work/program.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
wine "$winclick" click "$caption" 72 52 || fail "could not click the search"
for _ in $(seq 100); do grep -q '^open card 1 ' "$log" 2>/dev/null && break; sleep 0.1; done
[ -f "$log" ] || fail "no simulator log at $log: $(ls "$work/Protokoll $name")"
grep -q '^open card 1 ' "$log" || fail "the search opened no card"
sleep 0.5 # the search's last pause
wine "$winclick" click "$caption" 72 100 || fail "could not click the start"
for _ in $(seq 200); do [ "$(grep -c '^send ' "$log")" -ge 8 ] && break; sleep 0.1; done
[ "$(grep -c '^send ' "$log")" -ge 8 ] || fail "fewer than 8 frames reached the card"
wine "$winclick" close "$caption" || fail "no close button"
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || fail "the program ended with status $?"
app=""
files=$(cd "$work/Aufnahmen $name" && ls)
[ "$files" = "Aufnahme Ü $name.csv"$'\n'"Aufnahme Ü $name.ild" ] \
    || fail "the recording's files are: $files"
grep -qF "Teile einer älteren Aufnahme entfernt: $(wine_path "$work/Aufnahmen $name/Aufnahme Ü $name-2.ild")" \
    "$work/program.log" || fail "the older part's removal was not said"
counts=$(point_counts "$recording" 6 | tr '\n' ' ')
[ "$counts" = "3 5 7 3 5 7 " ] || fail "the frames sent have $counts points, not the figure's"
echo "paths_wine: --bibliothek, --figur, --record and PELOX_SIM_LOG in folders named \"$name\": frames of ${counts% } points sent and recorded as \"Aufnahme Ü $name.ild\" and .csv"

# --- A --figur that is not there, said with the path as typed ----------------------------------
missing="$(wine_path "$work/Figuren $name/fehlt $name.ild")"
status=0
wine "$dir/pelox-ausgabe.exe" --figur "$missing" >"$work/missing.log" 2>&1 || status=$?
[ "$status" = 2 ] && grep -qF "Figur $missing lässt sich nicht öffnen" "$work/missing.log" \
    || fail "a missing figure: status $status, $(cat "$work/missing.log")"
echo "paths_wine: a missing --figur is said with its path as typed"

# --- pelox-pruefen.exe --bibliothek and --json ---------------------------------------------------
report="$work/Aufnahmen $name/Bericht Ü $name.json"
status=0
wine "$dir/pelox-pruefen.exe" --bibliothek "$(wine_path "$work/Hersteller $name/Pelox.dll")" \
    --sekunden 0.1 --json "$(wine_path "$report")" >"$work/pruefen.log" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/pruefen.log" >&2; fail "pelox-pruefen ended with status $status"; }
[ -f "$report" ] || fail "no report at $report: $(ls "$work/Aufnahmen $name")"
library=$(jq -r .library "$report") || fail "the report is no JSON"
case "$library" in *"Hersteller $name"*Pelox.dll) ;; *) fail "the report's library is $library" ;; esac
echo "paths_wine: pelox-pruefen.exe loaded $library and wrote \"Bericht Ü $name.json\""
