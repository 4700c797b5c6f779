# The cores the feed cases run on, and how busy cores are, for both benchmark scripts, sourced by
# them: other work on the same cores slows a sleeper's wake-ups, and the load average lags.

# The cores of a list as taskset takes it ("9-14", "0,2,4-5"), one a line.
cpu_numbers() {
    local part
    for part in ${1//,/ }; do
        case "$part" in
            *-*) seq "${part%-*}" "${part#*-}" ;;
            *) echo "$part" ;;
        esac
    done
}

# Busy and idle clock ticks so far: of the whole machine, or with a list of cores, of those.
busy_ticks() {
    local line="^cpu "
    [ -n "${1:-}" ] && line="^cpu($(cpu_numbers "$1" | paste -sd'|')) "
    awk -v line="$line" '$0 ~ line { b += $2 + $3 + $4 + $7 + $8 + $9; i += $5 + $6 }
        END { print b, i }' /proc/stat
}

# The share of those ticks that were busy between two readings: busy_share B0 I0 B1 I1.
busy_share() {
    echo $(( 100 * ($3 - $1) / ($3 - $1 + $4 - $2) ))
}

# The machine's last six cores, or every core on a machine with fewer than eight: the feed cases
# run pinned there, so that runs one after another see the same cores.
default_cpus() {
    local n
    n=$(nproc)
    if [ "$n" -ge 8 ]; then echo "$((n - 6))-$((n - 1))"; else echo "0-$((n - 1))"; fi
}
