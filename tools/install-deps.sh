#!/usr/bin/env bash
# Installs the Debian packages that one use of the project needs, when any is missing:
#   tools/install-deps.sh run     building and running the program and the preview
#   tools/install-deps.sh test    the above, and every test: Qt 5.15, Xvfb, a window manager,
#                                 lintian, MinGW-w64, Wine, and what tools/build-qt-windows.sh
#                                 and the zip test need
#   tools/install-deps.sh bench   the above for run, and Google Benchmark
#   tools/install-deps.sh view    Debian's ILDA viewer, for tools/view-recording.sh
set -euo pipefail

# run: laserboy-indep holds the ILDA files that the documents' --figur examples play.
run=(cmake g++ make qt6-base-dev libgl1-mesa-dev libxkbcommon-x11-0 libxcb-cursor0 laserboy-indep)
# test: the SVG plugins and the icon theme draw the installed program's icon (install_x11).
test=("${run[@]}" libqt6svg6 libqt5svg5 hicolor-icon-theme doctest-dev qtbase5-dev xvfb xauth x11-apps x11-utils xdotool imagemagick
      openbox lintian mingw-w64 wine wine64 wine32:i386 jq dpkg-dev unzip icoutils nsis)
bench=("${run[@]}" libbenchmark-dev)
view=(laserboy)

case "${1:-test}" in
    run) packages=("${run[@]}") ;;
    test) packages=("${test[@]}") ;;
    bench) packages=("${bench[@]}") ;;
    view) packages=("${view[@]}") ;;
    *) echo "usage: tools/install-deps.sh run|test|bench|view" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
    # Without root and without sudo (a Debian installed with a root password has none, or this
    # user is not allowed it), one line says what to run instead of sudo's own messages. sudo -v
    # asks for the password on the terminal, not on standard error.
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -v 2>/dev/null; then
        echo "install-deps.sh: cannot install the missing Debian packages (${missing[*]}) as neither root nor with sudo; as root: su -c '$(realpath "$0") ${1:-test}'" >&2
        exit 1
    fi
fi
# The 32-bit Wine that runs the 32-bit Windows tests comes from the i386 architecture.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for wine32"
    $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
