#!/usr/bin/env bash
# pelox-pruefen.exe in a console under Wine (a terminal, through script), ended at once by the
# watchdog after a call that hangs (hang, status 1), or that crashes (crash: an access violation
# in Pelox_OpenDevice, status 5): the console has its own code page back afterwards, not the
# UTF-8 the check switched it to.
# Usage: codepage_hang.sh PELOX_PRUEFEN_EXE CONSOLE_CODEPAGE_EXE [hang|crash]
set -euo pipefail
exe=$1 codepage=$2 mode=${3:-hang}
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
fail() { echo "codepage_hang ($mode): $*" >&2; printf '%s\n' "$text" >&2; exit 1; }
if [ "$mode" = crash ]; then
    export FAKE_CRASH_ENTRY=Pelox_OpenDevice FAKE_CRASH=access
    want=5
else
    export FAKE_HANG_ENTRY=Pelox_WaitForBuffer
    want=1
fi
# Wine's console draws with cursor movements; without them the text is left.
text=$(timeout 120 script -qec "wine cmd /c '$(winpath "$codepage") & $(winpath "$exe") \
--zeitlimit 1 --sekunden 0.1 > nul & echo Status %errorlevel% & $(winpath "$codepage")'" \
    /dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r')
mapfile -t pages < <(grep -o 'codepage=[0-9]*' <<<"$text")
[ "${#pages[@]}" = 2 ] || fail "the code page was not shown before and after"
grep -q "Status *$want" <<<"$text" || fail "the check did not end with status $want"
[ "${pages[0]}" != "codepage=65001" ] || fail "the console was in UTF-8 before the check"
[ "${pages[1]}" = "${pages[0]}" ] || fail "${pages[0]} before the check, ${pages[1]} after it"
echo "codepage_hang ($mode): ${pages[0]} before and after the check that a $mode ended"
