#!/usr/bin/env bash
# Runs a command and checks its exit status and that its output matches a pattern.
# Usage: expect_status.sh STATUS PATTERN COMMAND [ARGS...]   (PATTERN: grep -E, on stdout+stderr)
set -uo pipefail
want=$1 pattern=$2
shift 2
output=$("$@" 2>&1)
status=$?
output=${output//$'\r'/} # a Windows program under Wine ends its lines with CR LF
printf '%s\n' "$output"
[ "$status" = "$want" ] || { echo "expect_status: exit status $status, expected $want" >&2; exit 1; }
grep -Eq -- "$pattern" <<<"$output" || { echo "expect_status: no line matches: $pattern" >&2; exit 1; }
