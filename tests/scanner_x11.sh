#!/usr/bin/env bash
# The preview's projector view in a real X window (Xvfb), read from the screen (xwd), not from
# the block: six simulated cards draw the tuning figure, and pelox-vorschau --scanner shows them
#   card 1: the card's own points at 30000 points/s: the circle through the square's corners;
#   card 2, 3: scanners rated 30K at 30000, 12K at 12000: the circle on the square's sides;
#   card 4, 5: scanners rated 30K at 60000, 12K at 30000: the circle well inside the square;
#   card 6: scanners rated 30K at 15000 (half their speed): near the circle as drawn.
# Each field is found by its grey frame; the circle's size is the median distance of its blue
# light from the field's centre, against the square's half side (15000 of 65536 of the field).
# The screenshot is kept in the artifacts folder.
# Usage: scanner_x11.sh PREVIEW SIM_WRITER SIMULATOR_DIR ARTIFACT_DIR
set -euo pipefail
preview=$1 writer=$2 simdir=$3 artifacts=$4
. "$(dirname "$0")/x11.sh"
fail() { echo "scanner: $*" >&2; cat "$work/preview.log" >&2 2>/dev/null || true; exit 1; }

x11_start 1280x1024
export PELOX_SIM_SHM="/pelox-test-scanner-x11-$$" PELOX_SIM_CARDS=6
rates=(30000 30000 12000 60000 30000 15000)
writers=() inputs=()
for card in 1 2 3 4 5 6; do
    mkfifo "$work/in$card"
    LD_LIBRARY_PATH="$simdir" "$writer" tuning "$card" "${rates[card - 1]}" \
        <"$work/in$card" >"$work/writer$card.log" &
    writers+=($!)
    exec {fd}>"$work/in$card" # held open: the writer holds its card until it closes
    inputs+=("$fd")
    wait_until 20 grep -q '^ready' "$work/writer$card.log" || fail "writer $card did not start"
    grep -q '^sent 0' "$work/writer$card.log" || fail "card $card: $(cat "$work/writer$card.log")"
done
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$preview" --scanner 30 --scanner 1:0 \
    --scanner 3:12 --scanner 5:12 2>"$work/preview.log" &
app=$!
wid=$(timeout 20 xdotool search --sync --name '^Pelox Vorschau$' | head -n 1) \
    || fail "no preview appeared"

# One line per field (scanner_fields.awk), card 1 first, from the screenshot $1.
measure() {
    xwd -silent -id "$wid" | convert xwd:- "$1"
    convert "$1" -alpha off -depth 8 txt:- | awk -f "$(dirname "$0")/scanner_fields.awk"
}

# size CARD LEAST MOST: the circle's median radius in half sides, between the two.
check_size() {
    local card=$1 least=$2 most=$3 half median
    read -r _ half median _ _ <<<"$(sed -n "${card}p" <<<"$fields")"
    awk -v m="$median" -v h="$half" -v a="$least" -v b="$most" 'BEGIN { r = m / h; exit !(r >= a && r <= b) }' \
        || fail "card $card: the circle's radius is $median px, the square's half side $half px (wanted $least to $most of it)"
}

mkdir -p "$artifacts"
shot="$artifacts/scanner-views-x11.png"
# Until all six fields show their figure (the preview lays them out and draws at its own pace).
drawn() {
    fields=$(measure "$shot")
    [ "$(wc -l <<<"$fields")" -eq 6 ] && ! awk '$5 < 20 { bad = 1 } END { exit !bad }' <<<"$fields"
}
wait_until 30 drawn || fail "the six fields never all showed the figure: $fields"
echo "$fields" | sed 's/^/  field /'
read -r _ half _ greenHalf _ <<<"$(head -n 1 <<<"$fields")"
awk -v g="$greenHalf" -v h="$half" 'BEGIN { exit !(g >= 0.95 * h && g <= 1.05 * h) }' \
    || fail "card 1: the square's half side is $greenHalf px, not $half"
check_size 1 1.36 1.46 # the card's points: the circle through the corners, sqrt(2)
check_size 2 0.94 1.06 # rated speed: on the sides
check_size 3 0.94 1.06
check_size 4 0 0.6 # faster: inside
check_size 5 0 0.6
check_size 6 1.27 1.46 # half the speed: within 10 % of the circle as drawn
kill -TERM "$app"
wait "$app" 2>/dev/null || true
app=
for fd in "${inputs[@]}"; do exec {fd}>&-; done
for pid in "${writers[@]}"; do wait_until 20 not_running "$pid" || fail "a writer did not end"; done
echo "scanner: the six fields as expected; screenshot $shot"
