# Waiting for an event, sourced by the test scripts (x11.sh and wine/wine_x11.sh source it):
# never a fixed sleep where something can be watched.
#
# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; status 1
# once SECONDS passed without. The limit is generous, one that only a fault reaches:
#   wait_until 20 grep -q '^open card 2 ' "$log" || fail "card 2 was never opened"
#   wait_until 20 test -s "$work/display" || fail "Xvfb did not start"
#   wait_until 30 not_running "$pid" || fail "the program did not end"
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# Whether the process $1 has ended.
not_running() { ! kill -0 "$1" 2>/dev/null; }
