#!/usr/bin/env bash
# pelox-pruefen.exe under Wine alone in a console (a terminal, through script; as from Explorer,
# no other process shares it) waits for Enter before it ends, and ends with it; started from a
# console that cmd shares, or with its output redirected, it ends at once. In a console 60
# columns wide its lines are broken at spaces: none is wider than 59, and every word of the help
# is there whole.
# Usage: console_keepopen.sh PELOX_PRUEFEN_EXE BITS
set -euo pipefail
exe=$1 bits=$2
# Debian's wine starts a 64-bit program through start.exe, which stays in its console; its
# wine64 starts it alone there, as Explorer does.
loader=wine
if [ "$bits" = 64 ] && [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64; fi
work=$(mktemp -d)
runner=""
cleanup() {
    [ -n "$runner" ] && kill "$runner" 2>/dev/null || true
    exec 3>&- || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "console_keepopen: $*" >&2; exit 1; }
# Wine's console draws with cursor movements; without them the text is left.
plain() { sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$1" | tr -d '\r'; }
prompt='Zum Schließen die Eingabetaste drücken'

# Alone: the prompt, still running a second later, ended by Enter.
mkfifo "$work/keys"
timeout 120 script -qec "$loader '$exe' --help" /dev/null <"$work/keys" >"$work/alone.log" &
runner=$!
exec 3>"$work/keys"
for _ in $(seq 600); do plain "$work/alone.log" | grep -q "$prompt" && break; sleep 0.1; done
plain "$work/alone.log" | grep -q "$prompt" || fail "alone in its console, no \"$prompt\""
sleep 1
kill -0 "$runner" 2>/dev/null || fail "alone in its console, it ended without Enter"
printf '\r' >&3
wait "$runner" || fail "after Enter: status $?"
runner=""
echo "console_keepopen: alone in its console it said \"$prompt\" and ended with Enter"

# From a console cmd shares, 60 columns wide: no wait; lines broken at spaces.
winexe="Z:${exe//\//\\}"
timeout 120 script -qec "stty cols 60; wine cmd /c '$winexe' --help" /dev/null </dev/null \
    >"$work/shared.log" || fail "from cmd: status $?"
! plain "$work/shared.log" | grep -q "$prompt" || fail "from cmd it asked for Enter"
timeout 120 wine "$exe" --help >"$work/redirected.log" </dev/null || fail "redirected: status $?"
! grep -q "$prompt" "$work/redirected.log" || fail "with its output redirected it asked for Enter"
widest=$(plain "$work/shared.log" | LC_ALL=C.UTF-8 wc -L)
[ "$widest" -le 59 ] || fail "a line is $widest columns wide: $(plain "$work/shared.log")"
words() { tr -d '\r' | tr -s ' \n' '\n\n' | grep -v '^$' || true; }
diff <(words <"$work/redirected.log") <(plain "$work/shared.log" | words) >"$work/words.diff" \
    || fail "a word was cut: $(head -n 6 "$work/words.diff")"
echo "console_keepopen: from cmd and redirected it ended at once; at 60 columns every line fits, every word whole"
