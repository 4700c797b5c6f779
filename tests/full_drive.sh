#!/usr/bin/env bash
# Runs a command with FULL_DRIVE naming a folder on a drive of 64 KiB of its own (a tmpfs in a
# mount namespace of the command's own, gone with it). A Windows command runs under Wine in a
# prefix copied for it, whose Wine server starts inside the namespace and so sees the drive.
# Skipped (77) where no mount namespace can be made (not root).
# Usage: full_drive.sh [--wine PREFIX_TEMPLATE] COMMAND [ARGS...]
set -euo pipefail
template=""
if [ "${1:-}" = --wine ]; then template=$2; shift 2; fi
unshare -m true 2>/dev/null || { echo "full_drive: no mount namespace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
if [ -n "$template" ]; then
    cp -a "$template" "$work/prefix"
    export WINEPREFIX="$work/prefix" FULL_DRIVE="Z:${work//\//\\}\\drive"
else
    export FULL_DRIVE="$work/drive"
fi
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c 'mount -t tmpfs -o size=64k pelox-full "$0" && "$@"; status=$?
    [ -z "${WINEPREFIX:-}" ] || wineserver -w; exit $status' "$work/drive" "$@"
