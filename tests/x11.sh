# The X tests' common ground, sourced by them: a private Xvfb, a work folder removed at the end,
# the program's window, and waiting for a line in the simulator's log.
# The sourcing script sets `app` to the program's pid once it runs; it is ended at the end.
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
work=$(mktemp -d)
x11_cleanup() {
    if [ -n "${app:-}" ] && kill -TERM "$app" 2>/dev/null; then
        for _ in $(seq 30); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$app" 2>/dev/null || true
    fi
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    # A test's own shared block goes with it, also when its program could not remove it.
    case "${PELOX_SIM_SHM:-}" in /pelox-test-*) rm -f "/dev/shm$PELOX_SIM_SHM" ;; esac
    rm -rf "$work"
}
trap x11_cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 3. $1: the screen, 1024x768 unless
# given. -noreset: the server does not start over when its last client goes (a probe such as
# xprop while the next client connects), which on a busy machine refused that client.
x11_start() {
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb=$!
    wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# A window manager that frames windows and centres a new one on the screen's free area (openbox
# with Debian's settings, not the user's), as on a desktop; sets wm.
x11_window_manager() {
    openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    fail "the window manager did not start: $(cat "$work/wm.log")"
}

# The frame of window $1 (the window and its decorations) as "x y width height".
x11_frame() {
    local x y w h extents
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    # left, right, top, bottom; none without a window manager
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
    set -- ${extents:-0 0 0 0}
    echo "$((x - $1)) $((y - $3)) $((w + $1 + $2)) $((h + $3 + $4))"
}

# Fails unless the frames "x y w h" $1 and $2 share no pixel.
x11_frames_apart() {
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    if [ $((a[0] + a[2])) -le "${b[0]}" ] || [ $((b[0] + b[2])) -le "${a[0]}" ] ||
       [ $((a[1] + a[3])) -le "${b[1]}" ] || [ $((b[1] + b[3])) -le "${a[1]}" ]; then
        return 0
    fi
    fail "the frames overlap: $1 and $2"
}

# The program's window id, once it has appeared.
x11_window() {
    timeout 20 xdotool search --sync --name '^Beispiel Programm Pelox Ausgabe$' | head -n 1 \
        || fail "no window appeared: $(cat "$work/program.log" 2>/dev/null)"
}

# Starts $program with the arguments given, in the X server, on the two simulated cards in
# $simdir with their log in $log, and sets app and wid. The shared block is the one the test
# exported, or none.
x11_program() {
    log="$work/sim.log"
    # Started with & from a script, a program has SIGINT ignored and keeps it ignored: it gets
    # the default, as from a terminal.
    env --default-signal=INT -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$simdir" PELOX_SIM_LOG="$log" \
        PELOX_SIM_CARDS=2 PELOX_SIM_SHM="${PELOX_SIM_SHM:-off}" QT_QPA_PLATFORM=xcb "$program" "$@" \
        2>"$work/program.log" &
    app=$!
    wid=$(x11_window)
}

# Waits up to 10 s for a line matching $1 in the simulator's log $log.
wait_for_log() {
    for _ in $(seq 100); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
    fail "the simulator never saw: $1"
}

# The window's buttons, clicked at their places (pixels from the client area's top left).
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
click_search() { click_at 72 52; }      # Command1, "Suche alle Pelox Karten"
click_start() { click_at 72 100; }      # Command3, "Starte Ausgabe"
click_close() { click_at 72 172; }      # Command2, "Schließe alle Pelox Karten"

# A search that opens both simulated cards, through its last pause.
x11_search() {
    click_search
    wait_for_log '^open card 2 '
    sleep 0.5
}

# Waits up to 10 s until the simulator's log has at least $1 frames.
wait_for_sends() {
    for _ in $(seq 100); do [ "$(grep -c '^send ' "$log" 2>/dev/null)" -ge "$1" ] && return 0; sleep 0.1; done
}
