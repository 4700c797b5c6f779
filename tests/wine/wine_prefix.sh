#!/usr/bin/env bash
# The build's Wine prefixes, made before the first test that needs one: PREFIX, which the core
# and pelox-pruefen tests share (as wineboot makes it), and TEMPLATE, the window tests' prefix
# with the fonts and the virtual desktop, which each of them copies for itself (wine_x11.sh).
# The template is made once per build, and again when Wine was updated.
# Usage: wine_prefix.sh PREFIX TEMPLATE
set -euo pipefail
prefix=$1 template=$2
fail() { echo "wine_prefix: $*" >&2; exit 1; }
. "$(dirname "$0")/wine_x11.sh"

export WINEPREFIX=$prefix
wineboot --init >/dev/null 2>&1 || fail "wineboot failed in $prefix"
inf=/usr/share/wine/wine.inf # Debian's, which an update of Wine renews
if [ -f "$template/.complete" ] && [ "$template/.complete" -nt "$inf" ]; then
    echo "wine_prefix: $prefix made; the template $template is up to date"
    exit 0
fi
wineserver -w # the registry written to its files
rm -rf "$template"
wine_copy_prefix "$prefix" "$template"
wine_display
WINEPREFIX=$template
wine_make_prefix
touch "$template/.complete"
echo "wine_prefix: $prefix made, and the window tests' template $template"
