#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs, desktop entries and icon in their
# places, the simulated card library only in the program's private folder, no run path in the
# program; then the pelox-ausgabe-sim launcher starts the program on the simulated cards (in a
# real X window, Xvfb, under a window manager that centres windows) with the preview beside it,
# apart from its window and with the installed icon; a search opens the cards, and a kill ends
# both with the cards closed.
# Usage: install_x11.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/x11.sh"
fail() { echo "install: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "$(cat "$work/install.log")"
for f in bin/pelox-ausgabe bin/pelox-vorschau bin/pelox-pruefen bin/pelox-ausgabe-sim \
         share/applications/pelox-ausgabe.desktop share/applications/pelox-ausgabe-sparsam.desktop \
         share/applications/pelox-ausgabe-sim.desktop share/applications/pelox-vorschau.desktop \
         share/icons/hicolor/scalable/apps/pelox-ausgabe.svg; do
    [ -e "$prefix/$f" ] || fail "$f is missing"
done
grep -qx 'Exec=pelox-ausgabe --sparsam' "$prefix/share/applications/pelox-ausgabe-sparsam.desktop" \
    || fail "the sparsam entry does not start the program with --sparsam"
[ "$(find "$prefix" -name 'libpelox.so*' | wc -l)" = 1 ] || fail "not exactly one libpelox.so"
find "$prefix" -name 'libpelox.so' | grep -q '/pelox-ausgabe/sim/libpelox.so$' \
    || fail "the simulated library is not in the program's private folder"
! readelf -d "$prefix/bin/pelox-ausgabe" | grep -qiE 'rpath|runpath' || fail "the program has a run path"
"$prefix/bin/pelox-ausgabe" --version | grep -q '^pelox-ausgabe ' || fail "--version"

x11_start 1600x900
x11_window_manager
log="$work/sim.log"
# The icon theme of the prefix first, as the desktop looks there for an installed program.
env -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH PELOX_SIM_LOG="$log" PELOX_SIM_SHM=off QT_QPA_PLATFORM=xcb \
    XDG_DATA_DIRS="$prefix/share:/usr/share" "$prefix/bin/pelox-ausgabe-sim" 2>"$work/program.log" &
app=$!
wid=$(x11_window)
# The window carries the installed icon, drawn from its SVG by Qt's SVG plugin: _NET_WM_ICON
# holds each size as width, height, then the pixels; Qt gives a scalable icon at 128 x 128. The
# window manager puts its own 48 x 48 default there for a window without one.
sizes=$(xprop -id "$wid" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*=//' |
    tr ',' '\n' | awk 'NF { v[n++] = $1 } END {
        for (i = 0; i + 1 < n; i += 2 + v[i] * v[i + 1]) printf "%sx%s ", v[i], v[i + 1] }')
[[ " $sizes" == *" 128x128 "* ]] \
    || fail "the window lacks its icon (sizes: ${sizes:-none}); Qt's SVG plugin and hicolor-icon-theme draw it"
preview=$(timeout 20 xdotool search --sync --name '^Pelox Vorschau$' | head -n 1) \
    || fail "no preview appeared: $(cat "$work/program.log")"
sleep 1.5 # the preview checks its frame for a while after it appears
x11_frames_apart "$(x11_frame "$wid")" "$(x11_frame "$preview")"
previewPid=$(xdotool getwindowpid "$preview")
x11_search
kill -TERM "$(xdotool getwindowpid "$wid")"
wait "$app" || fail "the launcher ended with status $?"
app=
grep -q '^close card 2 ' "$log" || fail "the cards were not closed"
for _ in $(seq 50); do kill -0 "$previewPid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$previewPid" 2>/dev/null || { kill -9 "$previewPid"; fail "the preview outlived the program"; }
echo "install: files in place; the launcher ran the program on the simulated cards, with its icon ($sizes), the preview beside it"
