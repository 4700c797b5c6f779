#!/usr/bin/env bash
# The tuning figure and the preview's projector view on Windows, from the unpacked zip, under
# Wine, driven by real input (winclick.exe) and read from the screen (xwd): pelox-ausgabe.exe
# --abgleich on the simulator's Pelox.dll, green and blue at 255, the rate at 30000 points per
# second; pelox-vorschau.exe --scanner 30 shows the circle on the square's sides, and started
# again with --scanner 12 (scanners too slow for the rate) well inside the square. The fields
# are measured as in scanner_x11.sh (scanner_fields.awk); the screenshots are kept in the
# artifacts folder.
# Usage: scanner_wine.sh ZIP WINCLICK_EXE BITS ARTIFACT_DIR
set -euo pipefail
zip=$1 winclick=$2 bits=$3 artifacts=$4
caption='Beispiel Programm Pelox Ausgabe'
preview='Pelox Vorschau'
fields_awk="$(dirname "$0")/../scanner_fields.awk"
fail() {
    echo "scanner_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

wine_unpack "$zip"
wine_start
log="$work/sim.log"
mkdir -p "$artifacts"

# The frame "WxH+X+Y" of the window with this caption as "X Y W H".
frame_of() {
    local f
    f=$(wine "$winclick" wait "$1" 30 | tr -d '\r' | cut -d' ' -f2) || fail "no window \"$1\""
    local size=${f%%+*} at=${f#*+}
    echo "${at%%+*} ${at#*+} ${size%x*} ${size#*x}"
}
wait_for_log() { wait_until 20 grep -q "$1" "$log" || fail "the simulator never saw: $1"; }

start_preview() {
    (cd "$work" && exec wine "$dir/pelox-vorschau.exe" "$@" >"$work/preview.log" 2>&1) &
    preview_pid=$!
    wine "$winclick" wait "$preview" 60 >/dev/null || fail "no preview appeared"
}
end_preview() {
    wine "$winclick" close "$preview" || fail "the preview has no close button"
    wine "$winclick" gone "$preview" 20 || fail "the preview did not end"
    wait "$preview_pid" 2>/dev/null || true
}
# The one field's line (scanner_fields.awk) once it shows the figure, the screen kept in $1.
field_of() {
    local x y w h line=""
    for _ in $(seq 40); do
        read -r x y w h <<<"$(frame_of "$preview")"
        xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$1"
        line=$(convert "$1" -alpha off -depth 8 txt:- | awk -f "$fields_awk" | head -n 1)
        [ -n "$line" ] && [ "$(cut -d' ' -f5 <<<"$line")" -ge 20 ] && { echo "$line"; return 0; }
        sleep 0.25
    done
    fail "the preview's field never showed the figure (${line:-no field})"
}
# ratio LINE LEAST MOST: the circle's median radius in half sides, between the two.
ratio_between() {
    local half median
    read -r _ half median _ _ <<<"$1"
    awk -v m="$median" -v h="$half" -v a="$2" -v b="$3" \
        'BEGIN { r = m / h; exit !(r >= a && r <= b) }' \
        || fail "$4: the circle's radius is $median px, the square's half side $half px (wanted $2 to $3 of it)"
}

mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && PELOX_SIM_LOG="$(wine_path "$log")" PELOX_SIM_CARDS=1 \
    exec wine "$dir/pelox-ausgabe.exe" --abgleich \
    --bibliothek "$(wine_path "$dir/simulator/Pelox.dll")" >"$work/program.log" 2>&1) &
app=$!
wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
# The focus starts on the search button. Tab: red, green, blue (Home: 255), line length, timer,
# angle step, then the rate: 25 pages from 5000 to 30000.
pages=()
for _ in $(seq 25); do pages+=(33); done
wine "$winclick" key "$caption" 9 36 9 36 9 36 9 9 9 9 "${pages[@]}"
wine "$winclick" click "$caption" 72 52 || fail "could not click the search"
wait_for_log '^open card 1 '
sleep 1 # the search's last pauses
wine "$winclick" click "$caption" 72 100 || fail "could not click the start"
wait_for_log '^send card 1 '
# Beside the program's window, as --vorschau would put it: never under it.
read -r px py pw ph <<<"$(frame_of "$caption")"
beside="$px,$py,$pw,$ph"

start_preview --neben "$beside" --scanner 30
rated=$(field_of "$artifacts/scanner-wine-win$bits-30k.png")
ratio_between "$rated" 0.94 1.06 "30K scanners at 30000 points/s"
end_preview
start_preview --neben "$beside" --scanner 12
slow=$(field_of "$artifacts/scanner-wine-win$bits-12k.png")
ratio_between "$slow" 0 0.6 "12K scanners at 30000 points/s"
end_preview
wine "$winclick" close "$caption" || fail "the program has no close button"
wine "$winclick" gone "$caption" 20 || fail "the program did not end"
wait "$app" 2>/dev/null || true
app=""
echo "scanner_wine: 30K scanners at 30000 points/s: field $rated; 12K: field $slow"
