#!/usr/bin/env bash
# The program and its preview, started as run.sh starts them (pelox-ausgabe --vorschau), under a
# window manager that centres new windows (openbox), on a screen of the size given: the preview
# appears beside the program, its frame apart from the program's and on the screen, on the side
# expected. It ends with the program (SIGNAL TERM), also when the program is killed (KILL).
# Usage: preview_x11.sh PROGRAM SIMULATOR_DIR SCREEN SIDE SIGNAL
#   SCREEN: 1600x900, SIDE: right or below
set -euo pipefail
program=$1 simdir=$2 screen=$3 side=$4 ending=$5
. "$(dirname "$0")/x11.sh"
fail() { echo "preview ($screen): $*" >&2; exit 1; }

preview_window() {
    timeout 20 xdotool search --sync --name '^Pelox Vorschau$' | head -n 1 \
        || fail "no preview appeared: $(cat "$work/program.log")"
}
preview_pid() { pgrep -P "$app" -x pelox-vorschau || true; }

x11_start "$screen"
x11_window_manager
export PELOX_SIM_SHM="/pelox-test-preview-x11-$$"

x11_program --vorschau
preview=$(preview_window)
sleep 1.5 # the preview checks its frame for a while after it appears
ours=$(x11_frame "$wid")
theirs=$(x11_frame "$preview")
x11_frames_apart "$ours" "$theirs"
read -r -a p <<<"$ours"
read -r -a v <<<"$theirs"
w=${screen%x*} h=${screen#*x}
[ "${v[0]}" -ge 0 ] && [ "${v[1]}" -ge 0 ] && [ $((v[0] + v[2])) -le "$w" ] &&
    [ $((v[1] + v[3])) -le "$h" ] || fail "the preview's frame $theirs is not on the screen"
case "$side" in
    right) [ "${v[0]}" -ge $((p[0] + p[2])) ] || fail "the preview $theirs is not right of $ours" ;;
    below) [ "${v[1]}" -ge $((p[1] + p[3])) ] || fail "the preview $theirs is not below $ours" ;;
esac
pid=$(preview_pid)
[ -n "$pid" ] || fail "the preview is not the program's child"
kill "-$ending" "$app"
wait "$app" 2>/dev/null || true
app=
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$pid" 2>/dev/null || { kill -9 "$pid"; fail "the preview outlived the program (SIG$ending)"; }
echo "preview ($screen): program at $ours, preview at $theirs ($side); it ended with the program (SIG$ending)"
