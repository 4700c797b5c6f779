#!/usr/bin/env bash
# A block that is not the simulated cards' own, of this layout, is refused on Windows: the
# simulator says so in one line on standard error, leaves the file as it was, and its cards run
# without it (pelox-pruefen.exe passes on them). One case per way a block can be foreign:
#   size     a file of 1000 bytes
#   magic    a file of the block's size, all zero
#   version  the block's size and magic, layout version 2
# Usage: block_refused_wine.sh PELOX_PRUEFEN_EXE PELOX_DLL
set -euo pipefail
exe=$1 dll=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "block_refused_wine: $*" >&2; [ -f "$work/err" ] && sed 's/^/  /' "$work/err" >&2; exit 1; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# pelox-pruefen.exe on a block file; its standard error in $work/err.
run_on() {
    PELOX_SIM_SHM=$(winpath "$1") PELOX_SIM_CARDS=1 timeout 120 wine "$exe" --bibliothek \
        "$(winpath "$dll")" --sekunden 0.1 </dev/null >"$work/out" 2>"$work/err"
}

head -c 1000 /dev/zero >"$work/size.block"
run_on "$work/size.block" || fail "size: pelox-pruefen.exe failed (status $?)"
size=$(sed -n 's/.*it has 1000 bytes, not \([0-9]*\).*/\1/p' "$work/err")
[ -n "$size" ] || fail "size: the block of 1000 bytes was not refused by its size"
head -c "$size" /dev/zero >"$work/magic.block"
{ printf 'PLEX\002\000\000\000'; head -c $((size - 8)) /dev/zero; } >"$work/version.block"

cases=(
    "size|it has 1000 bytes, not $size"
    "magic|it is no block of the simulated cards (wrong magic)"
    "version|its layout version is 2, not 3"
)
for c in "${cases[@]}"; do
    name=${c%%|*} why=${c#*|}
    block="$work/$name.block"
    cp "$block" "$work/before"
    status=0
    run_on "$block" || status=$?
    [ "$status" = 0 ] || fail "$name: pelox-pruefen.exe ended with status $status"
    lines=$(grep -c 'not using the shared block' "$work/err" || true)
    [ "$lines" = 1 ] || fail "$name: $lines lines about the block, not one"
    grep -qF "$why" "$work/err" || fail "$name: the line does not say \"$why\""
    cmp -s "$block" "$work/before" || fail "$name: the foreign block was written"
    echo "block_refused_wine: $name: $(grep 'not using the shared block' "$work/err" | tr -d '\r')"
done
