# Sourced by the scripts that check the status of a pelox-pruefen run which ends itself while
# one of its threads still waits in the library (a crash, a hang).
#
# capture_run COMMAND [ARGS...]: runs the command with standard output and error in $output and
# its status in $status. Wine 8.0 now and then garbles the status of such a process as it ends
# and says so on standard error ("wine client error:…: write: Bad file descriptor", then status
# 1 or 139); that run is made once more, and the second one is what the script checks. Before
# each run it calls before_run when the script defines it (to remove a report or a log).
capture_run() {
    local try
    for try in 1 2; do
        if declare -F before_run >/dev/null; then before_run; fi
        output=$("$@" 2>&1)
        status=$?
        grep -q '^wine client error:' <<<"$output" || return 0
        echo "Wine's own client error in run $try (status $status):" >&2
        grep '^wine client error:' <<<"$output" >&2
    done
}
