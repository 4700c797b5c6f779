#!/usr/bin/env bash
# A Qt Test program of the Windows build, run under Wine on the Windows platform plugin with
# Wine's fonts, in a private X server and prefix. Qt and the MinGW runtime come from their
# folders (WINEPATH), as the zip has them beside the program.
# Usage: qt_test_wine.sh QT_PREFIX RUNTIME_DIR TEST_EXE [TEST ARGUMENTS]
set -euo pipefail
qt=$1 runtime=$2 exe=$3
shift 3
fail() { echo "qt_test_wine: $*" >&2; exit 1; }
. "$(dirname "$0")/wine_x11.sh"

wine_start
export WINEPATH="$(wine_path "$qt/bin");$(wine_path "$runtime")"
export QT_PLUGIN_PATH="$(wine_path "$qt/plugins")"
# The report goes to a file: Wine hands a console program's output on only in pieces.
status=0
wine "$exe" -o "$(wine_path "$work/report.txt"),txt" "$@" >"$work/wine.log" 2>&1 || status=$?
[ -f "$work/report.txt" ] || fail "no report: $(cat "$work/wine.log")"
cat "$work/report.txt"
exit "$status"
