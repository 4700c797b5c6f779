#!/usr/bin/env bash
# The feed cases of bench/run.sh with the Windows build, under Wine: builds the win64-bench preset
# (win32-bench with --bits 32), runs bench_feed.exe on the simulated cards' Pelox.dll in a private
# Wine prefix and X server, each --sparsam case right after its spinning one, then the event
# loop's wake lateness and the start-up. Prints a table with the program's own CPU and the Wine
# server's beside it (the server does much of a Windows program's waiting and waking for it
# under Wine); --json FILE also writes the figures as a JSON array, one object per case. The
# Wine server and every case run pinned to the cores --cpus names (as taskset takes them; by
# default the last six).
#   bench/run-wine.sh [--json FILE] [--seconds N] [--bits 32|64] [--cpus LIST]
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/cores.sh
json="" seconds=4 bits=64 cpus=$(default_cpus)
usage="usage: bench/run-wine.sh [--json FILE] [--seconds N] [--bits 32|64] [--cpus LIST]"
while [ $# -gt 0 ]; do
    case "$1" in
        --json) json=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --bits) bits=$2; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
taskset -c "$cpus" true 2>/dev/null || { echo "bench/run-wine.sh: --cpus $cpus: no such cores" >&2; exit 2; }
case "$bits" in
    32) arch=i686 ;;
    64) arch=x86_64 ;;
    *) echo "bench/run-wine.sh: --bits is 32 or 64" >&2; exit 2 ;;
esac

tools/install-deps.sh test
preset=win$bits-bench
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null

build=$PWD/build/$preset
qt=$(sed -n 's/^PELOX_WINDOWS_QT:PATH=//p' "$build/CMakeCache.txt")
[ -n "$qt" ] || qt=$(tools/build-qt-windows.sh $arch) # at once: the configure step built it
fail() { echo "bench/run-wine: $*" >&2; exit 1; }
[ -d "$qt/bin" ] || fail "no Qt for Windows in $qt"
. tests/wine/wine_x11.sh
wine_start
export WINEDEBUG=-all
export WINEPATH="$(wine_path "$qt/bin");$(wine_path "$build/packaging/runtime");$(wine_path "$build/sim")"
export QT_PLUGIN_PATH="$(wine_path "$qt/plugins")"
# The benchmarks publish into a block of their own, never the one a running preview shows.
export PELOX_SIM_SHM="$(wine_path "$work/pelox-bench.block")"
# One server for every case, started here so that its CPU time can be read: bench_feed reads its
# /proc schedstat file at the start and the end of each run.
taskset -c "$cpus" wineserver -f -p &
server=$!
sleep 1
wine cmd /c exit >/dev/null 2>&1 || true
kill -0 "$server" 2>/dev/null || fail "the Wine server did not stay up"
# The first program of a server starts Wine's own services, which keep it busy for a while: the
# cases begin once it used less than 1 % of a core over 2 s (at most a minute), and no sooner
# than 45 s after the server started: 25 to 30 s after a new prefix's server started, one
# hand-over was held up 50 to 65 ms once, in whichever case ran then (the runs here had a
# sleeping one there); with the cases begun 40 s later, in none.
started=$SECONDS
server_ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }
for _ in $(seq 30); do
    before=$(server_ticks); sleep 2
    [ $(( $(server_ticks) - before )) -le 2 ] && break
done
sleep $(( started + 45 > SECONDS ? started + 45 - SECONDS : 0 ))
# Both in nanoseconds, from the scheduler's own count, where Windows' GetProcessTimes under Wine
# counts in 10 ms ticks: the server's, and bench_feed.exe's own, summed over its threads. The
# program's folder of threads is named by its process number, which the shell that becomes it
# (exec keeps the number, through Wine's loader of its bitness too) knows: /proc/self would be
# the Wine server's, which opens the files for a Windows program.
export PELOX_BENCH_SERVER_SCHEDSTAT="$(wine_path "/proc/$server/schedstat")"
exe=$(wine_path "$build/bench/bench_feed.exe")
# Wine's loader of the program's own bitness, which becomes the program: the `wine` command starts
# a 64-bit one as a process of its own and waits for it.
loader=/usr/lib/wine/wine64
[ "$bits" = 32 ] && loader=/usr/lib/wine/wine
[ -x "$loader" ] || loader=$(command -v wine)
feed() {
    taskset -c "$cpus" sh -c 'PELOX_BENCH_OWN_TASKS="Z:\\proc\\$$\\task" exec "$0" "$@"' \
        "$loader" "$exe" "$@" 2>"$work/feed.log" | tr -d '\r'
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
results=()
read -r busy0 idle0 < <(busy_ticks)
read -r pinned0 pidle0 < <(busy_ticks "$cpus")
for c in defaults sparsamdefaults fast402 sparsam402 fast8 sparsam8 spin20001 sparsam20001 \
    fast8rec twocards sparsamfull402 sparsamfail402; do
    r=$(feed "$c" "$seconds") || fail "bench_feed.exe $c failed: $(tail -n 5 "$work/feed.log")"
    results+=("$r")
done
read -r busy1 idle1 < <(busy_ticks)
read -r pinned1 pidle1 < <(busy_ticks "$cpus")
busy_pct=$(busy_share "$busy0" "$idle0" "$busy1" "$idle1")
busy_pinned_pct=$(busy_share "$pinned0" "$pidle0" "$pinned1" "$pidle1")
results+=("{\"case\":\"machine\",\"load_at_start\":\"$load_start\",\"busy_pct_feed\":$busy_pct,\"cpus\":\"$cpus\",\"busy_pct_cpus\":$busy_pinned_pct}")
while read -r line; do results+=("$line"); done < <(feed wake "$seconds")
t0=$(date +%s%N)
startup=$(feed startup)
t1=$(date +%s%N)
results+=("${startup%\}},\"process_ms\":$(( (t1 - t0) / 1000000 ))}")

. bench/report.sh

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1), $(uname -r), $(wine --version), bench_feed.exe $bits-bit"
echo
report_feed_table server
echo
report_wake_load_startup
report_json
