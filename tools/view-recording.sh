#!/usr/bin/env bash
# Shows a recording (pelox-ausgabe --record FILE.ild) in Debian's ILDA viewer, laserboy.
# laserboy works in a folder of its own data and opens ./ild/in.ild at start, so this copies its
# data into a temporary folder with the recording as in.ild. Enter hides its menu, then the arrow
# keys step through the frames; Esc, then y twice, ends it.
#   tools/view-recording.sh FILE.ild
set -euo pipefail
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: tools/view-recording.sh FILE.ild" >&2; exit 2; }
"$(dirname "$0")/install-deps.sh" view
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r /usr/share/laserboy/. "$home/"
mkdir -p "$home/ild" "$home/txt" "$home/wav" "$home/dxf"
cp "$1" "$home/ild/in.ild"
cd "$home"
laserboy
