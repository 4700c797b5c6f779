#!/usr/bin/env bash
# pelox-pruefen on card libraries that misbehave as real C libraries do (the tests' scriptable
# library, FAKE_MISBEHAVE and its kin): one row per misbehaviour. Each run must end by itself with
# its documented status, the verdict as the last line, a line naming what the library did, a JSON
# report that says so, and the library's call log must show every card opened stopped, then
# closed, except those the report names as left open.
# Usage: pruefen_misbehave.sh LIB_ROOT COMMAND [ARGS...]
#   LIB_ROOT holds the library's builds (full, no-Pelox_StopFrame, ...). COMMAND is pelox-pruefen;
#   with --wine first, COMMAND is the emulator and the program is LIB_ROOT/<dir>/pelox-pruefen.exe.
set -uo pipefail
wine=0
if [ "${1:-}" = --wine ]; then wine=1; shift; fi
root=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/wine_status.sh"

# Each row: where (A: everywhere, L: Linux, W: Windows) # name # library # environment (TASKKILL:
# taskkill without /F once the frames go out) # status # a line of the report (grep -E) # the JSON
# (jq) # the cards left open. A row whose library is not built here (cdecl: 32-bit only) is left.
rows=$(cat <<'ROWS'
L#exit-0#full#FAKE_MISBEHAVE=exit:0#5#^5\. Aufruf Pelox_SendFrame: beendet das Programm mit exit\(0\) – nicht bestanden \(Karte 1; die Prüfung endet hier\)$#any(.checks[]; .ended_by == "exit" and .exit_code == 0 and .thread == "check")#
L#exit-2#full#FAKE_MISBEHAVE=exit:2#5#^5\. Aufruf Pelox_SendFrame: beendet das Programm mit exit\(2\)#any(.checks[]; .ended_by == "exit" and .exit_code == 2)#
W#exit#full#FAKE_MISBEHAVE=exit:2#5#^5\. Aufruf Pelox_SendFrame: beendet das Programm mit exit\(\) – nicht bestanden \(Karte 1; die Prüfung endet hier\)$#any(.checks[]; .ended_by == "exit" and .exit_code == null and .thread == "check")#
W#cdecl#cdecl##1#^4\. Aufrufkonvention Pelox_OpenDevice: der Stapelzeiger steht nach dem Aufruf 8 Bytes daneben – nicht bestanden \(die Bibliothek ist mit cdecl gebaut#any(.checks[]; .entry_point == "Pelox_OpenDevice" and .stack_off_bytes == -8 and .calling_convention == "cdecl") and all(.checks[]; .step != 5)#
W#taskkill#full#TASKKILL#1#^Abgebrochen: die Karten sind gestoppt und geschlossen\.$#true#
A#abort#full#FAKE_MISBEHAVE=abort#5#^5\. Aufruf Pelox_SendFrame: abgebrochen mit #any(.checks[]; .ended_by == "abort" and .call == "Pelox_SendFrame" and .card == 1)#
A#terminate#full#FAKE_MISBEHAVE=terminate#5#^5\. Aufruf Pelox_SendFrame: abgebrochen mit #any(.checks[]; .ended_by == "abort")#
A#thread-crash#full#FAKE_MISBEHAVE=thread-crash#5#^[0-9]\. Thread der Bibliothek: abgestürzt mit .* \(auf einem Thread, den die Bibliothek gestartet hat; die Prüfung endet hier\)$#any(.checks[]; .ended_by == "crash" and .thread == "library" and .call == null)#
A#own-handler#full#FAKE_MISBEHAVE=own-handler#5#^5\. Aufruf Pelox_SendFrame: abgestürzt mit #any(.checks[]; .ended_by == "crash" and .call == "Pelox_SendFrame")#
A#own-handler-at-load#full#FAKE_OWN_HANDLER_AT_LOAD=1 FAKE_CRASH_ENTRY=Pelox_SendFrame FAKE_CRASH=access#5#^5\. Aufruf Pelox_SendFrame: abgestürzt mit #any(.checks[]; .ended_by == "crash")#
A#crash-holding-stdout#full#FAKE_MISBEHAVE=printf-crash#5#^5\. Aufruf Pelox_SendFrame: abgestürzt mit #any(.checks[]; .ended_by == "crash" and .card == 1)#
A#hang-then-crash#full#FAKE_MISBEHAVE=hang-crash#5#^7\. Aufruf Pelox_SendFrame: abgestürzt mit .* \(Karte 1; nach dem Zeitlimit\)$#any(.checks[]; .call == "Pelox_SendFrame" and .limit_s == 0.5) and ([.checks[] | select(.ended_by)] | length == 1 and all(.call == "Pelox_SendFrame" and .card == 1))#
A#second-fault#full#FAKE_MISBEHAVE=crash-twice#5#^7\. Aufruf Pelox_StopFrame: abgestürzt mit .* \(Karte 2; die Prüfung endet hier\)$#[.checks[] | select(.ended_by)] | length == 2#2 3
A#no-StopFrame#no-Pelox_StopFrame##1#^4\. Karte 1 öffnen – übersprungen \(Pelox_StopFrame fehlt\)$#any(.checks[]; .entry_point == "Pelox_StopFrame" and .result == "failed") and all(.checks[]; .step != 5 and (.step != 4 or .result == "skipped"))#
A#no-CloseDevice#no-Pelox_CloseDevice##1#^4\. Karte 1 öffnen – übersprungen \(Pelox_CloseDevice fehlt\)$#any(.checks[]; .entry_point == "Pelox_CloseDevice" and .result == "failed") and all(.checks[]; .step != 5 and (.step != 4 or .result == "skipped"))#
ROWS
)

# Each card opened (the call log's Pelox_OpenDevice that returned a handle) is stopped, then
# closed, unless the report names it as left open; and one left open is never closed.
check_log() { # LOG "LEFT OPEN CARDS"
    tr -d '\r' <"$1" | awk -v left="$2" '
        BEGIN { n = split(left, l, " "); for (i = 1; i <= n; i++) leftOpen[l[i]] = 1 }
        $3 == "return" && $4 == "Pelox_OpenDevice" && $6 != 0 { card[$6] = $5; state[$6] = "open" }
        $3 == "return" && $4 == "Pelox_StopFrame" && state[$5] == "open" { state[$5] = "stopped" }
        $3 == "call" && $4 == "Pelox_CloseDevice" && state[$5] != "stopped" {
            print "closed before its stop: " $0; bad = 1 }
        $3 == "return" && $4 == "Pelox_CloseDevice" { state[$5] = "closed" }
        END {
            for (h in state) {
                want = (card[h] in leftOpen) ? "not closed" : "closed"
                got = state[h] == "closed" ? "closed" : "not closed"
                if (want != got) { print "card " card[h] " (handle " h "): " got; bad = 1 }
            }
            exit bad
        }'
}

# taskkill without /F (WM_CLOSE to the program's windows) once the first frame is under way: the
# program under a name of its own, beside its library, so that no other test's is closed.
run_closed() { # LIB_DIR EMULATOR...
    local dir=$work/closed image status_file=$work/closed.status
    image=pelox-pruefen-closed-$$.exe
    mkdir -p "$dir"
    cp "$1/Pelox.dll" "$1/pelox-pruefen.exe" "$dir/"
    mv "$dir/pelox-pruefen.exe" "$dir/$image"
    shift
    rm -f "$log" "$json" "$status_file"
    (FAKE_CALL_LOG=$log timeout 60 "$@" "$dir/$image" --sekunden 2 --json "$json" \
        >"$work/closed.out" 2>&1; echo $? >"$status_file") &
    local tries=0
    until grep -q 'call Pelox_SendFrame' "$log" 2>/dev/null || [ $tries -ge 1200 ]; do
        sleep 0.05; tries=$((tries + 1))
    done
    # Debian's wine runs the 32-bit taskkill, which does not see a 64-bit process; and the
    # program's window may still be in the making (Wine sets up its graphics on the first one).
    local said wine64 tries=0
    wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
    until grep -q 'Close message sent' <<<"${said:-}" || [ $tries -ge 100 ]; do
        [ $tries = 0 ] || sleep 0.05
        said=$("$@" taskkill /IM "$image" 2>&1)
        grep -q 'Could not find process' <<<"$said" && said=$("$wine64" taskkill /IM "$image" 2>&1)
        tries=$((tries + 1))
    done
    echo "pruefen_misbehave: taskkill: ${said//$'\r'/}"
    wait
    output=$(cat "$work/closed.out")
    status=$(cat "$status_file")
}

failed=0
while IFS='#' read -r where name lib environment want pattern jqcheck leftopen; do
    [ -n "$name" ] || continue
    case $where$wine in A* | L0 | W1) ;; *) continue ;; esac
    [ -d "$root/$lib" ] || { echo "pruefen_misbehave: $name: no library $lib here, left"; continue; }
    log=$work/$name.log json=$work/$name.json
    before_run() { rm -f "$log" "$json"; }
    if [ $wine = 1 ]; then
        command=("$@" "$root/$lib/pelox-pruefen.exe")
    else
        command=(env "LD_LIBRARY_PATH=$root/$lib" "$@")
    fi
    if [ "$environment" = TASKKILL ]; then
        run_closed "$root/$lib" "$@"
    else
        # shellcheck disable=SC2086 # the row's environment: words of NAME=VALUE
        capture_run env FAKE_CALL_LOG="$log" $environment timeout 60 "${command[@]}" \
            --sekunden 0.1 --zeitlimit 0.5 --json "$json"
    fi
    output=${output//$'\r'/}
    problems=()
    [ "$status" = "$want" ] || problems+=("exit status $status, expected $want")
    grep -Eq -- "$pattern" <<<"$output" || problems+=("no line matches: $pattern")
    grep -Eq '^Ergebnis: nicht bestanden' <<<"$(tail -n 1 <<<"$output")" \
        || problems+=("the last line is no verdict that the check failed")
    left_json="[${leftopen// /, }]"
    jq -e --argjson status "$want" --argjson left "$left_json" \
        ".exit_status == \$status and .result == \"failed\" and .cards_left_open == \$left
         and ($jqcheck)" "$json" >/dev/null 2>&1 || problems+=("the JSON report: $(cat "$json" 2>/dev/null)")
    if [ -f "$log" ]; then
        why=$(check_log "$log" "$leftopen") || problems+=("the call log: $why")
    else
        problems+=("no call log")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        failed=1
        echo "pruefen_misbehave: $name: FAILED" >&2
        printf '  %s\n' "${problems[@]}" >&2
        printf '%s\n' "$output" | sed 's/^/  | /' >&2
    else
        echo "pruefen_misbehave: $name: status $status; $(grep -E -m1 -- "$pattern" <<<"$output")"
    fi
done <<<"$rows"
exit $failed
