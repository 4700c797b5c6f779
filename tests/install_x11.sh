#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs, desktop entries and icon in their
# places, the simulated card library only in the program's private folder, no run path in the
# program; then the pelox-ausgabe-sim launcher starts the program on the simulated cards (in a
# real X window, Xvfb), a search opens them, and a kill ends it with the cards closed.
# Usage: install_x11.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
cleanup() {
    [ -n "${launcher:-}" ] && kill "$launcher" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "$(cat "$work/install.log")"
for f in bin/pelox-ausgabe bin/pelox-vorschau bin/pelox-pruefen bin/pelox-ausgabe-sim \
         share/applications/pelox-ausgabe.desktop share/applications/pelox-ausgabe-sim.desktop \
         share/applications/pelox-vorschau.desktop share/icons/hicolor/scalable/apps/pelox-ausgabe.svg; do
    [ -e "$prefix/$f" ] || fail "$f is missing"
done
[ "$(find "$prefix" -name 'libpelox.so*' | wc -l)" = 1 ] || fail "not exactly one libpelox.so"
find "$prefix" -name 'libpelox.so' | grep -q '/pelox-ausgabe/sim/libpelox.so$' \
    || fail "the simulated library is not in the program's private folder"
! readelf -d "$prefix/bin/pelox-ausgabe" | grep -qiE 'rpath|runpath' || fail "the program has a run path"
"$prefix/bin/pelox-ausgabe" --version | grep -q '^pelox-ausgabe ' || fail "--version"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
log="$work/sim.log"
env -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH PELOX_SIM_LOG="$log" PELOX_SIM_SHM=off QT_QPA_PLATFORM=xcb \
    "$prefix/bin/pelox-ausgabe-sim" 2>"$work/program.log" &
launcher=$!
wid=$(timeout 20 xdotool search --sync --name '^Beispiel Programm Pelox Ausgabe$' | head -n 1) \
    || fail "no window appeared: $(cat "$work/program.log")"
sleep 0.5
xdotool windowraise "$wid" # above the preview, which the launcher starts too
sleep 0.2
xdotool mousemove --window "$wid" 72 52 click 1 # "Suche alle Pelox Karten"
for _ in $(seq 100); do grep -q '^open card 2 ' "$log" 2>/dev/null && break; sleep 0.1; done
grep -q '^open card 2 ' "$log" || fail "the launcher's program did not open the simulated cards"
sleep 0.5
kill -TERM "$(xdotool getwindowpid "$wid")"
wait "$launcher" || fail "the launcher ended with status $?"
launcher=
grep -q '^close card 2 ' "$log" || fail "the cards were not closed"
echo "install: files in place; the launcher ran the program on the simulated cards"
