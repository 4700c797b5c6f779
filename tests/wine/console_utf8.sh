#!/usr/bin/env bash
# pelox-pruefen.exe in a console under Wine (a terminal, through script): its German text reads
# as such, since the console is switched to UTF-8; with the console's own code page each umlaut
# would show as two signs ("PrÃ¼ft").
# Usage: console_utf8.sh PELOX_PRUEFEN_EXE
set -euo pipefail
exe=$1
# Wine's console draws with cursor movements; without them and the spaces the text is left.
# Alone in its console the program waits for Enter at its end: it is given one each second.
text=$( (trap '' PIPE; while sleep 1; do printf '\r' 2>/dev/null || exit 0; done) \
    | timeout 120 script -qec "wine '$exe' --help" /dev/null \
    | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r ')
if ! grep -q 'PrüftdiePelox-Bibliothek' <<<"$text"; then
    echo "console_utf8: the help text does not read as UTF-8:" >&2
    head -n 4 <<<"$text" >&2
    exit 1
fi
echo "console_utf8: the console shows \"Prüft die Pelox-Bibliothek\""
