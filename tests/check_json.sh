#!/usr/bin/env bash
# Reads back pelox-pruefen's JSON report of a whole run on the simulated cards and checks its
# keys and the type of every value a program would read.
# Usage: check_json.sh JSON_FILE COMMAND [ARGS...]   (COMMAND writes JSON_FILE: --json JSON_FILE)
set -uo pipefail
json=$1
shift
rm -f "$json"
"$@" --sekunden 0.3 --json "$json" >/dev/null 2>&1
status=$?
[ -f "$json" ] || { echo "check_json: no $json (exit status $status)" >&2; exit 1; }
cat "$json"
jq -e --argjson status "$status" '
    def number: type == "number";
    def text: type == "string";
    .program == "pelox-pruefen" and (.library | text) and (.bits == 32 or .bits == 64)
    and (.api_version | number) and (.cards | number) and .exit_status == $status
    and .exit_status == 0 and .result == "passed" and (.notes | all(text))
    and (.checks | length > 0)
    and (.checks | all((.step | number) and (.name | text) and (.text | text) and (.reason | text)
                       and ([.result] | inside(["passed", "failed", "warning", "skipped"]))))
    and ([.checks[] | select(.step == 5)] | length == 3 * $cards and all(
            (.card | number) and (.points | number) and (.rate | number) and (.frames | number)
            and (.fps | number) and (.fps_expected | number) and (.fps_share | number)
            and (.period_p50_ms | number) and (.period_p99_ms | number)
            and (.polls_per_frame | number) and (.visible == false)))
    and ([.checks[] | select(.step == 7)] | length == $cards
         and all((.card | number) and (.stop_result | number) and (.close_result | number)))
' --argjson cards 2 "$json" >/dev/null || { echo "check_json: wrong keys or types" >&2; exit 1; }
echo "check_json: keys and types as expected"
