#!/usr/bin/env bash
# Longer seeded mutation runs than the tests' own (fuzz_ilda, fuzz_preview), built with
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset): the ILDA reader over the
# files of laserboy-indep, the preview over the frame slots of a shared block of its own. A run
# that finds a fault names its seed and round; the same seed finds it again.
#   tools/fuzz.sh [ROUNDS [SEED]]     (ROUNDS per file and for the preview: 2000; SEED: the time)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2000}
seed=${2:-$(date +%s)}
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cmake --preset asan >/dev/null
cmake --build --preset asan -j"${PELOX_JOBS:-4}" --target fuzz_ilda fuzz_preview >/dev/null
build/asan/tests/fuzz_ilda "$seed" "$rounds" /usr/share/laserboy/ild/*.ild
build/asan/tests/fuzz_preview "$seed" "$rounds"
