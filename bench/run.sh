#!/usr/bin/env bash
# Builds the release preset and runs every benchmark: the figure builder, the feed cases on the
# simulated cards (headless), each --sparsam one beside its spinning one, the event loop's wake
# lateness, and the start-up. Prints a table; --json FILE also writes the
# figures as a JSON array, one object per case. The feed cases and the wake lateness run pinned
# to the cores --cpus names (as taskset takes them; by default the last six).
#   bench/run.sh [--json FILE] [--seconds N] [--cpus LIST]
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/cores.sh
json="" seconds=4 cpus=$(default_cpus)
while [ $# -gt 0 ]; do
    case "$1" in
        --json) json=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        *) echo "usage: bench/run.sh [--json FILE] [--seconds N] [--cpus LIST]" >&2; exit 2 ;;
    esac
done
taskset -c "$cpus" true 2>/dev/null || { echo "bench/run.sh: --cpus $cpus: no such cores" >&2; exit 2; }

tools/install-deps.sh bench
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

bin=build/release/bench
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
export QT_QPA_PLATFORM=offscreen
export LD_LIBRARY_PATH="$PWD/build/release/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# The benchmarks publish into a block of their own, never the one a running preview shows.
export PELOX_SIM_SHM="/pelox-bench-$$"
trap 'rm -f "/dev/shm$PELOX_SIM_SHM"' EXIT
results=()

# The figure: nanoseconds per frame, from Google Benchmark's own JSON.
figure=$("$bin/bench_figure" --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '/"name"/ {name=$2} /"real_time"/ {v=$2; gsub(/[ "]/, "", name); gsub(/ /, "", v); printf "%s=%s ", name, v}')
ns402=$(echo "$figure" | tr ' ' '\n' | sed -n 's|^BM_BuildFrame/10000=||p')
ns8=$(echo "$figure" | tr ' ' '\n' | sed -n 's|^BM_BuildFrame/150=||p')
rec=$("$bin/bench_record" --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '/"real_time"/ {gsub(/ /, "", $2); print $2; exit}')
results+=("{\"case\":\"record\",\"ns_per_frame_402\":$(printf '%.0f' "$rec")}")
results+=("{\"case\":\"figure\",\"ns_per_frame_402\":$(printf '%.1f' "$ns402"),\"ns_per_frame_8\":$(printf '%.1f' "$ns8")}")

# The machine's busy share of its CPU time over the feed cases, and that of the cores they run on:
# other work slows a sleeper's wake-ups, and the load average lags behind it.
read -r busy0 idle0 < <(busy_ticks)
read -r pinned0 pidle0 < <(busy_ticks "$cpus")
# Each --sparsam case right after its spinning one, so that both see the same load.
for c in defaults sparsamdefaults fast402 sparsam402 fast8 sparsam8 spin20001 sparsam20001 \
    fast8rec twocards sparsamfull402 sparsamfail402; do
    results+=("$(taskset -c "$cpus" "$bin/bench_feed" "$c" "$seconds" 2>/dev/null)")
done
read -r busy1 idle1 < <(busy_ticks)
read -r pinned1 pidle1 < <(busy_ticks "$cpus")
busy_pct=$(busy_share "$busy0" "$idle0" "$busy1" "$idle1")
busy_pinned_pct=$(busy_share "$pinned0" "$pidle0" "$pinned1" "$pidle1")
results+=("{\"case\":\"machine\",\"load_at_start\":\"$load_start\",\"busy_pct_feed\":$busy_pct,\"cpus\":\"$cpus\",\"busy_pct_cpus\":$busy_pinned_pct}")
# How late a sleep on the event loop ends: what the sparsam wait's margin must cover.
while read -r line; do results+=("$line"); done < <(taskset -c "$cpus" "$bin/bench_feed" wake "$seconds" 2>/dev/null)

# Start-up: inside the process (main to the window shown) and from outside (exec to exit).
t0=$(date +%s%N)
startup=$("$bin/bench_feed" startup 2>/dev/null)
t1=$(date +%s%N)
results+=("${startup%\}},\"process_ms\":$(( (t1 - t0) / 1000000 ))}")

# The preview: its cost per displayed frame, its share of a core while one card draws the
# program's default line, its reading's share while 10 slots change under it all the time, and
# what publishing adds to one Pelox_SendFrame.
preview_ms() { "$bin/bench_preview" --benchmark_filter="$1" --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '/"real_time"/ {gsub(/ /, "", $2); print $2; exit}'; }
p10=$(preview_ms 'BM_PreviewTenCards402/')
# The projector view (scanners rated 30K) of the same frames, and with a new frame every round.
p10s=$(preview_ms 'BM_PreviewTenCards402Scanner30K/')
p10sn=$(preview_ms BM_PreviewTenCards402Scanner30KNewFrames)
p1=$(preview_ms BM_PreviewOneCard20001At100k)
pcpu=$("$bin/bench_preview" --benchmark_filter=BM_PreviewCpuOneLine2fps --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '/"cpu_share_pct"/ {gsub(/ /, "", $2); print $2; exit}')
churn=$("$bin/bench_preview" --benchmark_filter=BM_PreviewReadTenChurningSlots --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '/"cpu_share_pct"/ {gsub(/ /, "", $2); print $2; exit}')
send_on=$(preview_ms BM_SimSendFrame402)
send_off=$(PELOX_SIM_SHM=off preview_ms BM_SimSendFrame402)
results+=("{\"case\":\"preview\",\"ten_cards_402_ms_per_frame\":$(printf '%.2f' "$p10"),\"ten_cards_402_scanner_ms_per_frame\":$(printf '%.2f' "$p10s"),\"ten_cards_402_scanner_new_frames_ms_per_frame\":$(printf '%.2f' "$p10sn"),\"one_card_20001_ms_per_frame\":$(printf '%.2f' "$p1"),\"one_line_2fps_cpu_pct\":$(printf '%.1f' "$pcpu"),\"ten_churning_slots_read_cpu_pct\":$(printf '%.1f' "$churn"),\"sim_send_ns_published\":$(printf '%.0f' "$send_on"),\"sim_send_ns_unpublished\":$(printf '%.0f' "$send_off")}")

. bench/report.sh

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1), $(uname -r)"
echo
report_feed_table
fig=$(result_of figure) prev=$(result_of preview) recd=$(result_of record)
echo
echo "figure:  $(field "$fig" ns_per_frame_402) ns per 402-point frame, $(field "$fig" ns_per_frame_8) ns per 8-point frame"
echo "record:  $(field "$recd" ns_per_frame_402) ns per 402-point frame recorded (one poll row, the ILDA frame, one send row)"
echo "preview: $(field "$prev" ten_cards_402_ms_per_frame) ms per displayed frame with 10 cards of 402 points ($(field "$prev" ten_cards_402_scanner_ms_per_frame) ms as scanners rated 30K draw them, $(field "$prev" ten_cards_402_scanner_new_frames_ms_per_frame) ms with new frames every round), $(field "$prev" one_card_20001_ms_per_frame) ms with 1 card of 20001 points at 100000 pps; $(field "$prev" one_line_2fps_cpu_pct) % of a core for one line at 2 frames/s; $(field "$prev" ten_churning_slots_read_cpu_pct) % for reading 10 slots that change all the time"
echo "publish: stop + send of 402 points $(field "$prev" sim_send_ns_published) ns published, $(field "$prev" sim_send_ns_unpublished) ns unpublished"
report_wake_load_startup
report_json
