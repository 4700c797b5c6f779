#!/usr/bin/env bash
# A block half made by a process that ended midway (its file NAME.<pid>, kept for good before)
# is removed on Windows when the simulator next opens the block; a file of that name whose end
# is no process number stays. Usage: block_stale_wine.sh PELOX_PRUEFEN_EXE PELOX_DLL
set -euo pipefail
exe=$1 dll=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "block_stale_wine: $*" >&2; [ -f "$work/err" ] && sed 's/^/  /' "$work/err" >&2; exit 1; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

block="$work/pelox-sim-v3.block"
# Numbers no process has: Windows gives multiples of 4, and none this high under Wine.
head -c 7200000 /dev/zero >"$block.4294967292"
head -c 1000 /dev/zero >"$block.99999996"
echo "kept" >"$block.sicherung"
PELOX_SIM_SHM=$(winpath "$block") PELOX_SIM_CARDS=1 timeout 120 wine "$exe" --bibliothek \
    "$(winpath "$dll")" --sekunden 0.1 </dev/null >"$work/out" 2>"$work/err" \
    || fail "pelox-pruefen.exe failed (status $?)"
[ -f "$block" ] || fail "no block was made"
for stale in 4294967292 99999996; do
    [ ! -e "$block.$stale" ] || fail "the stale $block.$stale was left"
done
[ "$(cat "$block.sicherung")" = kept ] || fail "$block.sicherung was touched"
echo "block_stale_wine: the stale blocks removed, the other file kept"
