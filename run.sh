#!/usr/bin/env bash
# Installs what is missing, builds an optimised program (build/run), and starts it on the
# simulated cards with the preview of what they draw beside its window. Arguments go to the
# program; `./run.sh --pruefen [ARGS]` runs pelox-pruefen on the simulated cards instead.
set -euo pipefail
cd "$(dirname "$0")"

pruefen=false
if [ "${1:-}" = --pruefen ]; then
    pruefen=true
    shift
fi
# --help and --version need no display, nor does the check.
needsDisplay=true
for arg in "$@"; do
    case "$arg" in -h|--help|-v|--version) needsDisplay=false ;; esac
done
if $pruefen; then needsDisplay=false; fi
if $needsDisplay && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); cannot open the window." >&2
    exit 1
fi

echo "run.sh: checking the packages" >&2
tools/install-deps.sh run
echo "run.sh: building (build/run)" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset run && cmake --build --preset run -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: the build failed" >&2
    exit 1
fi

# The programs find libpelox.so by the ordinary search; this puts the simulator first.
# PELOX_LIBRARY_DIR points them at another folder with a libpelox.so instead.
libdir="${PELOX_LIBRARY_DIR:-$PWD/build/run/sim}"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

if $pruefen; then
    echo "run.sh: pelox-pruefen on $libdir" >&2
    exec build/run/bin/pelox-pruefen "$@"
fi
if ! $needsDisplay; then
    status=0
    build/run/bin/pelox-ausgabe "$@" || status=$?
    case " $* " in
        *" -h "*|*" --help "*)
            echo
            echo "run.sh nimmt dieselben Optionen und startet die Vorschau neben dem Fenster;"
            echo "./run.sh --pruefen [OPTIONEN] prüft die simulierten Karten mit pelox-pruefen." ;;
    esac
    exit "$status"
fi
echo "run.sh: starting the program and the preview beside it" >&2
exec build/run/bin/pelox-ausgabe --vorschau "$@"
