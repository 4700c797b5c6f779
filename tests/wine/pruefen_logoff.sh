#!/usr/bin/env bash
# pelox-pruefen.exe at the end of the session under Wine: a console program that has loaded
# user32 gets no log-off console event, so its hidden window answers WM_QUERYENDSESSION and
# WM_ENDSESSION; during the measurement on the simulated cards, the log-off (winclick) stops and
# closes every card before the process ends (the simulator's log).
# Usage: pruefen_logoff.sh PELOX_PRUEFEN_EXE SIM_PELOX_DLL WINCLICK_EXE
set -euo pipefail
exe=$1 sim=$2 winclick=$3
fail() {
    echo "pruefen_logoff: $*" >&2
    [ -f "$work/check.log" ] && sed 's/^/  check: /' "$work/check.log" >&2
    [ -f "$work/sim.log" ] && tail -n 8 "$work/sim.log" | sed 's/^/  simulator: /' >&2
    exit 1
}
. "$(dirname "$0")/wine_x11.sh"
mkdir "$work/program"
cp "$exe" "$sim" "$work/program/"
wine_start
log="$work/sim.log"
(PELOX_SIM_LOG="$(wine_path "$log")" PELOX_SIM_CARDS=2 \
    exec wine "$work/program/$(basename "$exe")" --sekunden 60 >"$work/check.log" 2>&1) &
app=$!
for _ in $(seq 300); do grep -q '^send card 1 ' "$log" 2>/dev/null && break; sleep 0.1; done
grep -q '^send card 1 ' "$log" 2>/dev/null || fail "the check sent no frame"
wine "$winclick" logoff pelox-pruefen >"$work/logoff.log" 2>&1 || fail "logoff: $(cat "$work/logoff.log")"
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || { app=""; break; }; sleep 0.1; done
[ -z "$app" ] || fail "the check did not end"
for card in 1 2; do
    last_send=$({ grep -n "^send card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
    last_stop=$({ grep -n "^stop card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
    last_close=$({ grep -n "^close card $card " "$log" || true; } | tail -n 1 | cut -d: -f1)
    [ -n "$last_stop" ] && [ -n "$last_close" ] || fail "card $card was not stopped and closed"
    [ "${last_send:-0}" -lt "$last_stop" ] && [ "$last_stop" -lt "$last_close" ] \
        || fail "card $card got a frame after its stop, or was closed before it"
done
grep -q "^Abgebrochen: die Karten sind gestoppt und geschlossen" "$work/check.log" \
    || fail "the report does not say that the check was broken off"
echo "pruefen_logoff: $(head -n 1 "$work/logoff.log"); both cards stopped and closed"
