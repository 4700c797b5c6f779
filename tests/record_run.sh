# A recording of the program at the keyboard, for the X tests that send a figure and record it
# (figur_x11.sh, abgleich_x11.sh); sourced after x11.sh, with fail() defined.
#
# record_run RED GREEN BLUE FRAMES ARGS...: runs the program with ARGS; the focus starts on the
# search button, and Tab goes to red, green, blue, line length, then the timer. RED..BLUE set the
# colours by keys, the timer goes to 100 ms. Sends at least FRAMES frames, then ends the program
# as a user's kill does.
keys() { xdotool key --window "$wid" --delay 5 "$@"; }
repeat() { local n=$1; shift; for _ in $(seq "$n"); do keys "$@"; done; }

record_run() {
    local red=$1 green=$2 blue=$3 frames=$4
    shift 4
    rm -f "$work/sim.log"
    x11_program "$@"
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    keys Tab; keys $red; keys Tab; keys $green; keys Tab; keys $blue
    keys Tab; keys Tab; repeat 4 Page_Down
    sleep 0.3
    x11_search
    click_start
    wait_for_sends "$frames"
    [ "$(grep -c '^send ' "$log")" -ge "$frames" ] || fail "fewer than $frames frames were sent"
    kill -TERM "$app"
    wait "$app" || fail "the program did not end cleanly"
    app=
}
