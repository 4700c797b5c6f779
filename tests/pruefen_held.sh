#!/usr/bin/env bash
# pelox-pruefen on simulated cards of which another program holds card 1: step 4 names that
# program and its process beside the failure, as the window does, and the other card is checked.
# Usage: pruefen_held.sh SIM_WRITER PELOX_PRUEFEN [ARGS...]
set -uo pipefail
writer=$1
shift
work=$(mktemp -d)
block=/pelox-test-held-check-$$
export PELOX_SIM_SHM=$block PELOX_SIM_CARDS=2
holder=
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work" "/dev/shm${block}"
}
trap cleanup EXIT
fail() { echo "pruefen-held: $*" >&2; cat "$work/report" >&2; exit 1; }

"$writer" hold 1 >"$work/holder" &
holder=$!
. "$(dirname "$0")/wait.sh"
wait_until 20 grep -q '^ready' "$work/holder" || fail "the other program did not open card 1"

"$@" >"$work/report" 2>&1
status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
said="4. Karte 1 öffnen: Handle 0 – nicht bestanden (nicht geöffnet: belegt (sim_writer, Prozess $holder))"
grep -qxF "$said" "$work/report" || fail "the holder was not named: $said"
grep -q '^7\. Karte 2 stoppen und schließen: .* – bestanden$' "$work/report" \
    || fail "card 2 was not checked"
echo "pruefen-held: $said"
