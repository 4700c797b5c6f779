#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the default build (Qt 6), the
# same on Qt 5.15, under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32- and 64-bit
# Windows builds under Wine: the card core, pelox-pruefen, and the window from its zip.
#
# The presets that do not need each other run side by side: the Linux ones one build after the
# other, each one's tests beside the next one's build; beside them the two Windows builds
# together, then their tests together (each one's tests load the other's Pelox.dll, the wrong
# bitness). Each preset's output goes to build/logs/PRESET-build.log and PRESET-test.log,
# printed when it fails. PELOX_JOBS sets how many jobs (compilers, tests) run at once in all
# (default: every core); below 6 one phase runs at a time. At the end a table says how long
# each phase took.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${PELOX_JOBS:-$(nproc)}
# The two lanes below share the jobs: half each; in the Windows lane each of the two presets
# that build or test side by side a quarter (the two Qt builds of a first run half each).
half=$(((jobs + 1) / 2))
quarter=$(((jobs + 3) / 4))
logs=$PWD/build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.time "$logs"/*.failed

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

start=$(date +%s)

# phase NAME LOG COMMAND...: runs the command with its output in LOG (-: shown), and notes the
# time it took (build/logs/NAME.time); a failure is noted in NAME.failed.
phase() {
    local name=$1 log=$2 begin status=0
    shift 2
    begin=$(date +%s)
    if [ "$log" = - ]; then
        "$@" || status=$?
    else
        echo "--- $name: started (log: ${log#"$PWD"/})"
        "$@" >"$log" 2>&1 || status=$?
    fi
    echo "$name $((begin - start)) $(($(date +%s) - begin)) $status" >"$logs/$name.time"
    if [ "$status" != 0 ]; then
        echo "$status" >"$logs/$name.failed"
        echo "--- $name: FAILED (status $status)"
    else
        echo "--- $name: done in $(($(date +%s) - begin)) s"
    fi
    return "$status"
}

# Builds run at the lowest priority (nice 19): they take the cores the tests beside them leave,
# and a test that needs the CPU on time (a rate measurement) gets it first.
build_preset() { # preset jobs
    nice -n 19 cmake --preset "$1" && nice -n 19 cmake --build --preset "$1" -j "$2" || return
    case "$1" in win*) nice -n 19 cmake --build --preset "$1" --target package -j "$2" ;; esac
}
# test_phase PRESET JOBS: the preset's tests, two more at once than the jobs given: they mostly
# wait (for Wine, a window, a process), and the rate measurements take four slots each.
test_phase() {
    phase "test-$1" "$logs/$1-test.log" ctest --preset "$1" -j "$(($2 + 2))"
}

# The Linux presets: one build after the other, each one's tests beside the next one's build
# (tests mostly wait), one preset's tests at a time.
linux_lane() {
    local preset tests=""
    for preset in default qt5 asan; do
        phase "build-$preset" "$logs/$preset-build.log" build_preset "$preset" "$half" || continue
        [ -z "$tests" ] || wait "$tests" || true
        test_phase "$preset" "$half" &
        tests=$!
    done
    [ -z "$tests" ] || wait "$tests" || true
}

# The Windows presets: Qt for Windows (from the cache, or built once per machine: both side by
# side with half the jobs each, since they take far longer than the Linux lane), both builds
# side by side, then both test runs side by side.
windows_lane() {
    local arch preset
    for arch in i686 x86_64; do
        phase "qt-$arch" "$logs/qt-$arch.log" \
            nice -n 19 env PELOX_QT_JOBS="$half" tools/build-qt-windows.sh "$arch" &
    done
    wait
    [ ! -e "$logs/qt-i686.failed" ] && [ ! -e "$logs/qt-x86_64.failed" ] || return 0
    for preset in win32 win64; do
        phase "build-$preset" "$logs/$preset-build.log" build_preset "$preset" "$quarter" &
    done
    wait
    [ ! -e "$logs/build-win32.failed" ] && [ ! -e "$logs/build-win64.failed" ] || return 0
    for preset in win32 win64; do
        test_phase "$preset" "$quarter" &
    done
    wait
}

report() {
    local name log failed
    echo
    echo "=== phases (seconds from the start, seconds taken) ==="
    for name in packages qt-i686 qt-x86_64 build-default test-default build-qt5 test-qt5 \
                build-asan test-asan build-win32 build-win64 test-win32 test-win64; do
        [ -f "$logs/$name.time" ] || { printf '%-14s not run\n' "$name"; continue; }
        read -r _ at took status <"$logs/$name.time"
        printf '%-14s at %5d s  %5d s  %s\n' "$name" "$at" "$took" \
            "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")"
    done
    echo "total          $(($(date +%s) - start)) s, $jobs jobs"
    for failed in "$logs"/*.failed; do
        [ -e "$failed" ] || continue
        name=$(basename "$failed" .failed)
        case "$name" in
            packages) continue ;; # its output is above
            qt-*) log=$logs/$name.log ;;
            *) log=$logs/${name#*-}-${name%%-*}.log ;;
        esac
        echo
        echo "=== $name FAILED: ${log#"$PWD"/} ==="
        if [[ $name == test-* ]]; then
            cat "$log" # with outputOnFailure: each failing test's output below its line
        else
            tail -n 80 "$log"
        fi
    done
    for failed in "$logs"/test-*.failed; do
        [ -e "$failed" ] || continue
        name=$(basename "$failed" .failed)
        echo "=== ${name#test-}: failing tests ==="
        sed -n '/^The following tests FAILED/,/^Errors while running/p' "$logs/${name#test-}-test.log"
    done
}

# Shown as it runs (log "-"): it may ask for the sudo password.
# A small machine (below 6 jobs): one phase at a time, each with every job. A test run beside a
# build or beside another test run there leaves pelox-pruefen's rate measurements and the
# simulator's timing short of the cores they need on time. The tests of one preset mostly wait
# (a quarter of two cores busy), so four run at once on two cores.
one_at_a_time() {
    local preset
    windows_one_at_a_time || true
    for preset in default qt5 asan; do
        phase "build-$preset" "$logs/$preset-build.log" build_preset "$preset" "$jobs" &&
            test_phase "$preset" "$jobs" || true
    done
}
windows_one_at_a_time() {
    local arch preset
    for arch in i686 x86_64; do
        phase "qt-$arch" "$logs/qt-$arch.log" env PELOX_QT_JOBS="$jobs" \
            tools/build-qt-windows.sh "$arch" || return
    done
    for preset in win32 win64; do
        phase "build-$preset" "$logs/$preset-build.log" build_preset "$preset" "$jobs" || return
    done
    for preset in win32 win64; do test_phase "$preset" "$jobs" || true; done
}

phase packages - tools/install-deps.sh test || { report; exit 1; }
if [ "$jobs" -lt 6 ]; then
    one_at_a_time
else
    linux_lane &
    linux=$!
    windows_lane &
    windows=$!
    wait "$linux" "$windows" || true
fi
report
! ls "$logs"/*.failed >/dev/null 2>&1
