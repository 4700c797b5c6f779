#!/usr/bin/env bash
# pelox-pruefen on the tests' scriptable library when it hangs. The run must end with status 1
# long before a generous bound, saying what hung, and the library's call log must show that no
# call came after the hung one but the stop and close of each card opened, once, while open.
# Usage: pruefen_hang.sh load|call COMMAND [ARGS...]   (COMMAND: pelox-pruefen, or wine and it)
set -uo pipefail
case_=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/calls.log

case $case_ in
    load) # the library's start-up code does not come back
        export FAKE_HANG_LOAD_MS=3600000
        pattern='^1\. Bibliothek laden: kehrt seit 1 s nicht zurück – nicht bestanden' ;;
    call) # a poll that comes back half a second after the limit, while the cards are closed
        export FAKE_HANG_ENTRY=Pelox_WaitForBuffer FAKE_HANG_MS=1500 FAKE_HANG_CALLS=1
        export FAKE_CALL_DELAY_MS=150 FAKE_CALL_LOG=$log
        pattern='^7\. Aufruf Pelox_WaitForBuffer: kehrt seit 1 s nicht zurück – nicht bestanden' ;;
    *) echo "unknown case $case_" >&2; exit 2 ;;
esac

source "$(dirname "$0")/wine_status.sh"
before_run() { rm -f "$log" "$work/report.json"; start=$(date +%s); }
capture_run "$@" --zeitlimit 1 --json "$work/report.json"
seconds=$(( $(date +%s) - start ))
output=${output//$'\r'/}
printf '%s\n' "$output"
fail() { echo "pruefen_hang: $*" >&2; exit 1; }
[ "$status" = 1 ] || fail "exit status $status, expected 1"
[ "$seconds" -lt 60 ] || fail "took $seconds s with a limit of 1 s"
grep -Eq -- "$pattern" <<<"$output" || fail "no line matches: $pattern"
grep -q '"exit_status": 1' "$work/report.json" || fail "no JSON report with status 1"
[ "$case_" = call ] || exit 0

tr -d '\r' <"$log" >"$work/calls.txt"
cat "$work/calls.txt"
# Lines: <ns> <thread> call|return <entry point> <handle> <open|result>
awk '
    $3 == "return" && $4 == "Pelox_OpenDevice" && $6 != 0 { opened[$6] = 1 }
    $3 == "call" && $4 != "Pelox_OpenDevice" && $4 ~ /Stop|Close|Wait|Send/ && $6 != 1 {
        print "call on a handle not open: " $0; bad = 1 }
    $3 == "call" && $4 == "Pelox_WaitForBuffer" && !hungThread { hungThread = $2 }
    $3 == "return" && $4 == "Pelox_WaitForBuffer" && $2 == hungThread { back = 1; next }
    back && $3 == "call" && $2 == hungThread { print "call after the hung one came back: " $0; bad = 1 }
    $3 == "call" && $4 == "Pelox_StopFrame" { stops[$5]++ }
    $3 == "call" && $4 == "Pelox_CloseDevice" { closes[$5]++ }
    END {
        if (!back) { print "the hung call never came back while the cards were closed"; bad = 1 }
        for (h in opened) if (stops[h] != 1 || closes[h] != 1) {
            print "handle " h ": " stops[h] + 0 " stops, " closes[h] + 0 " closes"; bad = 1 }
        exit bad
    }' "$work/calls.txt" || fail "the call log shows a wrong call"
