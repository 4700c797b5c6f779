#!/usr/bin/env bash
# pelox-pruefen's JSON report read by Python's json.load: for a library whose path holds a byte
# that is no UTF-8 (each such byte said as U+FFFD), and with standard output on a full disk,
# where exit_status and result are those the process ends with (4).
# Usage: pruefen_json_bytes.sh LIBRARY COMMAND [ARGS...]
set -uo pipefail
library=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pruefen-json-bytes: $*" >&2; exit 1; }

named="$work/k"$'\xe4'"rte.so"
cp "$library" "$named"
# stdout|expected status|expected result
while IFS='|' read -r out want result; do
    rm -f "$work/report.json"
    "$@" --bibliothek "$named" --sekunden 0.1 --json "$work/report.json" >"$out" 2>/dev/null
    status=$?
    [ "$status" = "$want" ] || fail "standard output $out: exit status $status, expected $want"
    python3 - "$work/report.json" "$status" "$result" "$work" <<'PY' || fail "standard output $out: the JSON report is wrong"
import json, sys
path, status, result, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(path, encoding="utf-8") as f:
    report = json.load(f)
print(report["library"], report["exit_status"], report["result"])
assert report["exit_status"] == status, "exit_status"
assert report["result"] == result, "result"
assert report["library"] == work + "/k\ufffdrte.so", "library"
PY
done <<ROWS
/dev/null|0|passed
/dev/full|4|report_unwritten
ROWS
echo "pruefen-json-bytes: read by json.load, the status as the process ended"
