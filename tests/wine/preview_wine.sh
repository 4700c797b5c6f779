#!/usr/bin/env bash
# The preview on Windows as a user without cards gets it: the zip unpacked, the program started
# under Wine with --vorschau on the simulator's Pelox.dll (as "Simulator starten.cmd" starts it),
# driven by real input (winclick.exe), the preview read from the screen (xwd), not from the block:
#   the zip holds pelox-vorschau.exe, "Simulator starten.cmd" asks for the preview, and
#   pelox-ausgabe.exe --help names --vorschau;
#   the preview appears beside the program's window, on the screen, never over it;
#   red at 255, a search, a start: a red line in card 1's field, none in card 2's;
#   a stop: card 1's field goes dark;
#   closing the program ends the preview, and so does killing the program (kill -9);
#   it shows the program's icon in its caption;
#   at 144 DPI (150 %), on a screen of 1920 x 1080, the preview stands beside the program all
#   the same, on the screen, its text whole inside its window.
# Screenshots of the preview while drawing and after the stop are kept in the artifacts folder.
# Usage: preview_wine.sh ZIP WINCLICK_EXE BITS ARTIFACT_DIR
set -euo pipefail
zip=$1 winclick=$2 bits=$3 artifacts=$4
caption='Beispiel Programm Pelox Ausgabe'
preview='Pelox Vorschau'
fail() {
    echo "preview_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"

wine_unpack "$zip"
[ -f "$dir/pelox-vorschau.exe" ] || fail "the zip has no pelox-vorschau.exe"
grep -q -- '--vorschau' "$dir/simulator/Simulator starten.cmd" \
    || fail "\"Simulator starten.cmd\" does not start the preview"

wine_start 1920x1080 # the desktop 1024 x 768 at first, a 150 % laptop's screen later
screen_width=1024 screen_height=768
log="$work/sim.log"
help=$(wine "$dir/pelox-ausgabe.exe" --help 2>&1 | tr -d '\r') || fail "--help failed: $help"
grep -q -- '--vorschau' <<<"$help" || fail "pelox-ausgabe.exe --help does not name --vorschau"

# The frame "WxH+X+Y" as "X Y W H".
frame_of() {
    local f=$1
    local size=${f%%+*} at=${f#*+}
    echo "${at%%+*} ${at#*+} ${size%x*} ${size#*x}"
}
# The frame of the window with this caption, once it has stood still for a moment.
window_frame() {
    local last="" now
    for _ in $(seq 40); do
        now=$(wine "$winclick" wait "$1" 30 | tr -d '\r' | cut -d' ' -f2) \
            || fail "no window \"$1\""
        [ "$now" = "$last" ] && { frame_of "$now"; return 0; }
        last=$now
        sleep 0.5
    done
    fail "the window \"$1\" never stood still"
}
# Strongly red pixels in the left and in the right half of the preview's client area (below its
# caption), as "LEFT RIGHT"; the screen is kept as PNG.
red_pixels() {
    local x y w h
    read -r x y w h <<<"$(window_frame "$preview")"
    xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$1"
    convert "$1" -alpha off -depth 8 txt:- | awk -v half=$((w / 2)) -v top=40 '
        NR > 1 {
            split($1, at, /[,:]/)
            colour = $2
            gsub(/[()]/, "", colour)
            split(colour, c, ",")
            if (at[2] >= top && c[1] >= 128 && c[2] < 64 && c[3] < 64) {
                if (at[1] < half) left++; else right++
            }
        }
        END { printf "%d %d\n", left, right }'
}
# red_pixels into $1 again until the arithmetic test $2 on `left` and `right` holds, or a minute
# passed: the preview draws at its own pace. The last counts stay in left and right.
wait_for_red() {
    for _ in $(seq 40); do
        read -r left right <<<"$(red_pixels "$1")"
        (($2)) && return 0
        sleep 0.25
    done
}
frames_apart() {
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    if [ $((a[0] + a[2])) -le "${b[0]}" ] || [ $((b[0] + b[2])) -le "${a[0]}" ] ||
       [ $((a[1] + a[3])) -le "${b[1]}" ] || [ $((b[1] + b[3])) -le "${a[1]}" ]; then
        return 0
    fi
    fail "the program's frame ($1) and the preview's ($2) overlap"
}
on_screen() {
    local f
    read -r -a f <<<"$1"
    [ "${f[0]}" -ge 0 ] && [ "${f[1]}" -ge 0 ] && [ $((f[0] + f[2])) -le "$screen_width" ] &&
        [ $((f[1] + f[3])) -le "$screen_height" ] || fail "the preview's frame ($1) is not on the screen"
}
preview_ends() {
    wine "$winclick" gone "$preview" 20 || fail "$1: the preview outlived the program"
}

# close_program [WHERE]: the program closed by its close button; the preview ends with it.
close_program() {
    wine "$winclick" close "$caption" || fail "no close button${1:-}"
    wine "$winclick" gone "$caption" 20 || fail "the program did not end${1:-}"
    preview_ends "close button${1:-}"
    app=""
}
start_program() {
    rm -f "$log"
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && PELOX_SIM_LOG="$(wine_path "$log")" PELOX_SIM_CARDS=2 \
        exec wine "$dir/pelox-ausgabe.exe" --vorschau \
        --bibliothek "$(wine_path "$dir/simulator/Pelox.dll")" >"$work/program.log" 2>&1) &
    app=$!
    wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
    wine "$winclick" wait "$preview" 60 >/dev/null || fail "no preview appeared"
}
wait_for_log() {
    for _ in $(seq 200); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
    fail "the simulator never saw: $1"
}
click() { wine "$winclick" click "$caption" "$1" "$2" || fail "could not click at $1,$2"; }

# --- Beside the program, red, dark ---------------------------------------------------------------
start_program
ours=$(window_frame "$caption")
theirs=$(window_frame "$preview")
frames_apart "$ours" "$theirs"
on_screen "$theirs"
wine "$winclick" icon "$preview" "$(wine_path "$dir/pelox-vorschau.exe")" >/dev/null \
    || fail "the preview does not show the program's icon"
# The focus starts on the search button; Tab goes to the red slider, Home takes it to 255.
wine "$winclick" key "$caption" 9 36
click 72 52 # "Suche alle Pelox Karten"
wait_for_log '^open card 2 '
sleep 1 # the search's last pauses
click 72 100 # "Starte Ausgabe"
wait_for_log '^send card 1 '
mkdir -p "$artifacts"
wait_for_red "$artifacts/preview-wine-win$bits.png" 'left >= 20'
[ "$left" -ge 20 ] || fail "no red line in card 1's field ($left red pixels)"
[ "$right" -lt 5 ] || fail "red in card 2's field ($right red pixels)"
click 72 124 # "Beende Ausgabe"
wait_for_log '^stop card 1 '
wait_for_red "$artifacts/preview-wine-win$bits-stopped.png" 'left < 5 && right < 5' # the glow fades
dark_left=$left dark_right=$right
[ "$dark_left" -lt 5 ] && [ "$dark_right" -lt 5 ] \
    || fail "card 1's field did not go dark after the stop ($dark_left red pixels)"
close_program
echo "preview_wine: program at $ours, preview at $theirs; red at 255: $left red pixels in card 1's field, $right in card 2's; after the stop $dark_left; closing the program ended the preview"

# --- At 144 DPI (150 %) -------------------------------------------------------------------------
wine_desktop 1920x1080
screen_width=1920 screen_height=1080
wine_dpi 144
start_program
ours=$(window_frame "$caption")
theirs=$(window_frame "$preview")
frames_apart "$ours" "$theirs"
on_screen "$theirs"
# Before the search it waits for the program: its text (light on dark) whole inside the client
# area, clear of its edges, below the check box.
read -r client _ <<<"$(wine "$winclick" wait "$preview" 30 | tr -d '\r')"
read -r x y w h <<<"$theirs"
cw=${client%x*} ch=${client#*x}
border=$(((w - cw) / 2))
xwd -root -silent | convert xwd:- -crop "${cw}x${ch}+$((x + border))+$((y + h - ch - border))" \
    +repage "$artifacts/preview-wine-win$bits-144dpi.png"
read -r lit left right <<<"$(convert "$artifacts/preview-wine-win$bits-144dpi.png" -alpha off \
    -depth 8 txt:- | awk -v top=60 '
    NR > 1 {
        split($1, at, /[,:]/)
        colour = $2
        gsub(/[()]/, "", colour)
        split(colour, c, ",")
        if (at[2] >= top && c[1] >= 128 && c[2] >= 128 && c[3] >= 128) {
            lit++
            if (min == "" || at[1] < min) min = at[1]
            if (at[1] > max) max = at[1]
        }
    }
    END { printf "%d %d %d\n", lit, min, max }')"
[ "$lit" -ge 50 ] || fail "at 144 DPI the preview shows no text ($lit light pixels)"
[ "$left" -ge 6 ] && [ "$right" -le $((cw - 7)) ] \
    || fail "at 144 DPI the preview's text runs to its edges (columns $left to $right of $cw)"
close_program " at 144 DPI"
echo "preview_wine: at 144 DPI program at $ours, preview at $theirs, its text in columns $left to $right of $cw"

# --- Killed -------------------------------------------------------------------------------------
start_program
kill -9 "$app"
wait "$app" 2>/dev/null || true
app=""
preview_ends "kill -9"
echo "preview_wine: killing the program ended the preview"
