#!/usr/bin/env bash
# pelox-pruefen on a card library that crashes in a call (the tests' scriptable library,
# FAKE_CRASH): the report names the call and the card, every card opened before is stopped and
# closed, the last line says that the check failed, the JSON report is written with the crash
# in that call's entry, and the status is the one for a crash (5).
# Usage: pruefen_crash.sh ENTRY_POINT CRASH KIND JSON_FILE COMMAND [ARGS...]
#   CRASH as FAKE_CRASH takes it (access, illegal, divide, bus); KIND: the JSON's "crash"
set -uo pipefail
entry=$1 crash=$2 kind=$3 json=$4
shift 4
fail() { echo "pruefen_crash ($entry, $crash): $*" >&2; printf '%s\n' "$output" >&2; exit 1; }
source "$(dirname "$0")/wine_status.sh"
before_run() { rm -f "$json"; }
capture_run env FAKE_CRASH_ENTRY="$entry" FAKE_CRASH="$crash" timeout 120 "$@" --sekunden 0.1 \
    --json "$json"
output=${output//$'\r'/} # a Windows program under Wine ends its lines with CR LF
[ "$status" = 5 ] || fail "exit status $status, expected 5"
grep -Eq "^[0-9]\\. Aufruf $entry: abgestürzt mit .+ – nicht bestanden \\(Karte 1; die Prüfung endet hier\\)$" \
    <<<"$output" || fail "no line names the call that crashed and its card"
[[ $(tail -n 1 <<<"$output") == "Ergebnis: nicht bestanden, die Bibliothek ist abgestürzt" ]] \
    || fail "the last line is no verdict that the check failed"
# The cards opened before the crash (all three when it came after the opens) are closed.
opened=$(grep -c '^4\. Karte [0-9]* öffnen: .* – bestanden$' <<<"$output")
closed=$(grep -c '^7\. Karte [0-9]* stoppen und schließen: Ergebnis 0 und 0 – bestanden$' <<<"$output")
[ "$opened" = "$closed" ] || fail "$opened cards opened, $closed stopped and closed"
[ -f "$json" ] || fail "no JSON report"
jq -e --arg entry "$entry" --arg kind "$kind" '
    .exit_status == 5 and .result == "failed"
    and ([.checks[] | select(.call == $entry)] | length == 1 and all(
            .result == "failed" and .card == 1 and .crash == $kind and (.crash_code | type == "number")))
' "$json" >/dev/null || fail "the JSON report does not hold the crash: $(cat "$json")"
echo "pruefen_crash ($entry, $crash): $(grep -E "Aufruf $entry" <<<"$output")"
