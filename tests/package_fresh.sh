#!/usr/bin/env bash
# The package of a generator (ZIP, NSIS) as the tests take it: the one the package target made,
# when nothing it holds was built or changed after it; made afresh by cpack otherwise. So the
# setup's compression runs once per build, not again in the tests.
# Usage: package_fresh.sh GENERATOR PACKAGE_FILE BUILD_DIR SOURCE_DIR
set -euo pipefail
generator=$1 package=$2 build=$3 source=$4

# A file of the build or of the packaging sources newer than the package; the build's own
# bookkeeping, the tests' files and the packages themselves aside.
newer() {
    find "$build" \( -name CMakeFiles -o -name Testing -o -name _CPack_Packages \
        -o -path "$build/tests" -o -path "$build/artifacts" -o -name 'wineprefix*' \) -prune \
        -o -type f -newer "$package" ! -name '*.zip' ! -name '*-setup.exe' ! -name '*.log' \
        ! -name 'install_manifest*' -print -quit
    find "$source/packaging" "$source/cmake" -type f -newer "$package" -print -quit
}

if [ -f "$package" ]; then
    # head ends the pipe after the first name: a find still writing then gets SIGPIPE, which
    # pipefail would take for a failure.
    changed=$(newer | head -n 1) || true
    if [ -z "$changed" ]; then
        echo "package_fresh: $package is up to date (made by the package target)"
        exit 0
    fi
    echo "package_fresh: $changed is newer than $package: made afresh"
fi
cd "$build"
exec "${CMAKE_CPACK_COMMAND:-cpack}" -G "$generator" --config "$build/CPackConfig.cmake"
