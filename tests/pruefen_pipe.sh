#!/usr/bin/env bash
# pelox-pruefen's text report into a pipe whose reader ends after the first line (| head -1):
# the check goes on, stops and closes every card it opened (the simulator's log), writes its JSON
# report, and ends with status 4, with the closed pipe named on standard error.
# Usage: pruefen_pipe.sh PELOX_PRUEFEN [ARGS...]
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pruefen-pipe: $*" >&2; sed 's/^/  sim: /' "$work/sim.log" >&2; exit 1; }

PELOX_SIM_LOG=$work/sim.log "$@" --json "$work/report.json" 2>"$work/errors" | head -n 1 >/dev/null
status=${PIPESTATUS[0]}
cat "$work/errors"
[ "$status" = 4 ] || fail "exit status $status, expected 4"
said="pelox-pruefen: der Bericht auf der Standardausgabe lässt sich nicht schreiben: Broken pipe"
grep -qxF "$said" "$work/errors" || fail "the closed pipe was not said"
jq -e 'has("checks")' "$work/report.json" >/dev/null || fail "no JSON report of the run"
# Per handle: opened, then stopped, then closed (the check goes on with the next card after a
# stop).
awk -v frames_after_stop=1 -f "$(dirname "$0")/cards_closed.awk" "$work/sim.log" \
    >"$work/check" || fail "$(cat "$work/check")"
echo "pruefen-pipe: $(grep -c '^open' "$work/sim.log") cards stopped and closed, exit 4"
