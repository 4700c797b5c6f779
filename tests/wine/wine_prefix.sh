#!/usr/bin/env bash
# The build's Wine prefixes, made before the first test that needs one: PREFIX, which the core
# and pelox-pruefen tests share (as wineboot makes it), and TEMPLATE, the window tests' prefix
# with the fonts and the virtual desktop, which each of them copies for itself (wine_x11.sh).
# The template is made once per build, and again when Wine was updated or wine_x11.sh, which
# sets it up, was changed.
# Usage: wine_prefix.sh PREFIX TEMPLATE
set -euo pipefail
prefix=$1 template=$2
fail() { echo "wine_prefix: $*" >&2; exit 1; }
. "$(dirname "$0")/wine_x11.sh"

export WINEPREFIX=$prefix
wineboot --init >/dev/null 2>&1 || fail "wineboot failed in $prefix"
# Debian's wine.inf, which an update of Wine renews, and the set-up's script.
made_from="$(stat -c %Y /usr/share/wine/wine.inf) $(sha256sum <"$(dirname "$0")/wine_x11.sh")"
if [ "$(cat "$template/.complete" 2>/dev/null)" = "$made_from" ]; then
    echo "wine_prefix: $prefix made; the template $template is up to date"
    exit 0
fi
wineserver -w # the registry written to its files
rm -rf "$template"
wine_copy_prefix "$prefix" "$template"
wine_display
WINEPREFIX=$template
wine_make_prefix
echo "$made_from" >"$template/.complete"
echo "wine_prefix: $prefix made, and the window tests' template $template"
