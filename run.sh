#!/usr/bin/env bash
# Installs what is missing, builds an optimised program, and starts it on the simulated cards,
# with the preview of what they draw beside it.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); cannot open the window." >&2
    exit 1
fi

echo "run.sh: checking the packages"
tools/install-deps.sh run
echo "run.sh: building (build/run)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset run && cmake --build --preset run -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: the build failed" >&2
    exit 1
fi

# The program finds libpelox.so by the ordinary search; this puts the simulator first.
# PELOX_LIBRARY_DIR points it at another folder with a libpelox.so instead.
libdir="${PELOX_LIBRARY_DIR:-$PWD/build/run/sim}"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# The preview stands where the projector would; it ends with the program.
echo "run.sh: starting the preview and the program"
build/run/bin/pelox-vorschau &
preview=$!
trap 'kill "$preview" 2>/dev/null || true; rm -f "$log"' EXIT
build/run/bin/pelox-ausgabe
