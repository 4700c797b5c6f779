#!/usr/bin/env bash
# The build's Wine prefixes, made before the first test that needs one: PREFIX, which the core
# and pelox-pruefen tests share (as wineboot makes it), and TEMPLATE, the window tests' prefix
# with the fonts and the virtual desktop, which each of them copies for itself (wine_x11.sh).
# The template is made once per build, and again when Wine was updated or wine_x11.sh, which
# sets it up, was changed.
#
# PREFIX's Wine server and its system processes then stay for the tests (wine_prefix.sh --end
# PREFIX ends them, or an hour): started here with no output of
# a test's, so that no test's output stays open in them after the test's program ended (ctest and
# $(...) read it to its end, and would wait for the server).
# Usage: wine_prefix.sh PREFIX TEMPLATE | wine_prefix.sh --end PREFIX
set -euo pipefail
if [ "${1:-}" = --end ]; then
    WINEPREFIX=$2 wineserver -k 2>/dev/null || true
    exit 0
fi
prefix=$1 template=$2
fail() { echo "wine_prefix: $*" >&2; exit 1; }
. "$(dirname "$0")/wine_x11.sh"

export WINEPREFIX=$prefix
wineserver -k 2>/dev/null || true # one left from an earlier run
wineserver -w
wineboot --init </dev/null >/dev/null 2>&1 || fail "wineboot failed in $prefix"
# Debian's wine.inf, which an update of Wine renews, and the set-up's script.
made_from="$(stat -c %Y /usr/share/wine/wine.inf) $(sha256sum <"$(dirname "$0")/wine_x11.sh")"
if [ "$(cat "$template/.complete" 2>/dev/null)" = "$made_from" ]; then
    echo "wine_prefix: the template $template is up to date"
else
    wineserver -w # the registry written to its files
    rm -rf "$template"
    wine_copy_prefix "$prefix" "$template"
    WINEPREFIX=$template wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f \
        </dev/null >/dev/null 2>&1 || true # the window tests draw on an X server
    wine_display
    WINEPREFIX=$template wine_make_prefix
    echo "$made_from" >"$template/.complete"
    echo "wine_prefix: the window tests' template $template made"
fi
# Without an X server a top-level window can only be made with Wine's null graphics driver:
# pelox-pruefen's hidden window, which taskkill without /F closes, needs one. Set before the
# server below starts the prefix's desktop process, which takes the driver it finds then.
env -u DISPLAY wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null \
    >/dev/null 2>&1 || fail "the null graphics driver could not be set in $prefix"
wineserver -k 2>/dev/null || true
wineserver -w
# Without the X server of this script, which ends with it.
env -u DISPLAY wineserver -p600 </dev/null >/dev/null 2>&1 ||
    fail "the Wine server did not start in $prefix"
env -u DISPLAY wineboot </dev/null >/dev/null 2>&1 || fail "wineboot failed in $prefix"
# Wine's desktop process (explorer.exe /desktop) takes the standard error of the program that
# started it, and lives while any program is on the desktop: one started by a test's program would
# keep that test's output open. A program on the desktop for the whole run has it started here.
env -u DISPLAY timeout 3600 wine clock.exe </dev/null >/dev/null 2>&1 &
desktop_runs() {
    local p
    for p in $(pgrep -f 'explorer.exe /desktop'); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && return 0
    done
    return 1
}
wait_until 60 desktop_runs || fail "Wine's desktop did not start in $prefix"
unset WINEPREFIX # the server stays when this script ends (wine_cleanup)
echo "wine_prefix: $prefix made, its Wine server running for the tests"
