#!/usr/bin/env bash
# Runs a command and checks how many lines of one of its streams match a pattern.
# Usage: expect_lines.sh stdout|stderr PATTERN COUNT COMMAND [ARGS...]   (PATTERN: grep -E)
set -uo pipefail
stream=$1 pattern=$2 want=$3
shift 3
if [ "$stream" = stderr ]; then
    lines=$("$@" 2>&1 >/dev/null)
else
    lines=$("$@" 2>/dev/null)
fi
lines=${lines//$'\r'/} # a Windows program under Wine ends its lines with CR LF
printf '%s\n' "$lines"
n=$(grep -Ec -- "$pattern" <<<"$lines")
[ "$n" = "$want" ] || { echo "expect_lines: $n lines on $stream match $pattern, expected $want" >&2; exit 1; }
