# What both benchmark scripts print and write alike, sourced by them: a field of one result's JSON
# line, the wake, load and start-up lines, and the JSON file of every result. They set
# `results`, `wake0`, `wake1`, `start`, `load_start`, `busy_pct` and `json`.

field() { echo "$1" | sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" | tr -d '"'; }

report_wake_load_startup() {
    for w in "$wake0" "$wake1"; do
        echo "wake:    $(field "$w" case): $(field "$w" wakes) sleeps of 5 ms ended late by p50 $(field "$w" late_p50_ms), p99 $(field "$w" late_p99_ms), p99.9 $(field "$w" late_p999_ms), max $(field "$w" late_max_ms) ms"
    done
    echo "load:    $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end (1, 5, 15 min); the machine $busy_pct % busy during the feed cases"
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
