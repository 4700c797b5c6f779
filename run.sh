#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated cards.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target pelox-ausgabe pelox-vorschau pelox_sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); cannot open the window." >&2
    exit 1
fi

# The program finds libpelox.so by the ordinary search; this puts the simulator first.
# PELOX_LIBRARY_DIR points it at another folder with a libpelox.so instead.
libdir="${PELOX_LIBRARY_DIR:-$PWD/build/default/sim}"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# The preview stands where the projector would; it ends with the program.
build/default/bin/pelox-vorschau &
preview=$!
trap 'kill "$preview" 2>/dev/null || true' EXIT
build/default/bin/pelox-ausgabe
