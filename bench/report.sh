# What both benchmark scripts print and write alike, sourced by them: a field of one result's JSON
# line, the feed cases' table, the wake, load and start-up lines, and the JSON file of every
# result. They set `results`, `load_start`, `busy_pct`, `cpus`, `busy_pinned_pct` and `json`.

field() { echo "$1" | sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" | tr -d '"'; }

# The result of the case named.
result_of() {
    local r
    for r in "${results[@]}"; do
        [ "$(field "$r" case)" = "$1" ] && { echo "$r"; return; }
    done
}

# One line per feed case (the results with a share of fresh frames): each share of a core with
# the CPU per frame sent beside it (us/fr, microseconds), and the polls per frame sent; `server`:
# with the Wine server's CPU beside the program's.
report_feed_table() {
    local heads=(points fresh% fps limit of% hand50ms hand99ms handmax ui50ms ui99ms cpuUI usUI/fr
                 cpu us/fr polls/fr)
    local fields=(points fresh_share_pct fps_sent fps_limit fps_of_limit_pct handover_p50_ms
                  handover_p99_ms handover_max_ms ui_p50_ms ui_p99_ms cpu_probe_per_wall
                  cpu_probe_us_per_frame cpu_per_wall cpu_us_per_frame polls_per_frame)
    local widths=(6 8 9 9 7 9 9 9 8 8 6 8 6 8 8)
    if [ "${1:-}" = server ]; then
        heads+=(server us/fr); fields+=(server_cpu_per_wall server_us_per_frame); widths+=(6 8)
    fi
    heads+=(rssKB); fields+=(rss_kb); widths+=(8)
    feed_row() {
        printf '%-15s' "$1"; shift
        local i=0 v
        for v in "$@"; do printf " %${widths[$i]}s" "$v"; i=$((i + 1)); done
        echo
    }
    feed_row case "${heads[@]}"
    local r f values
    for r in "${results[@]}"; do
        [ -n "$(field "$r" fresh_share_pct)" ] || continue
        values=()
        for f in "${fields[@]}"; do values+=("$(field "$r" "$f")"); done
        feed_row "$(field "$r" case)" "${values[@]}"
    done
}

report_wake_load_startup() {
    local start w
    start=$(result_of startup)
    for w in "$(result_of wake_default)" "$(result_of wake_prompt)"; do
        echo "wake:    $(field "$w" case): $(field "$w" wakes) sleeps of 5 ms ended late by p50 $(field "$w" late_p50_ms), p99 $(field "$w" late_p99_ms), p99.9 $(field "$w" late_p999_ms), max $(field "$w" late_max_ms) ms; $(field "$w" cpu_us_per_wake) us of CPU each"
    done
    echo "load:    $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end (1, 5, 15 min); the machine $busy_pct % busy during the feed cases, the cores $cpus they ran on $busy_pinned_pct %"
    echo "startup: window shown $(field "$start" window_shown_ms) ms after main, process $(field "$start" process_ms) ms exec to exit, resident $(field "$start" rss_kb) KB"
}

report_json() {
    [ -n "$json" ] || return 0
    { echo "["; for i in "${!results[@]}"; do
        sep=","; [ "$i" -eq $(( ${#results[@]} - 1 )) ] && sep=""
        echo "  ${results[$i]}$sep"
    done; echo "]"; } > "$json"
    echo "JSON: $json"
}
