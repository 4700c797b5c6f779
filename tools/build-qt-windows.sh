#!/usr/bin/env bash
# Builds Qt 5.15 for Windows (Core, Gui, Widgets, Test, the qwindows platform plugin and the Vista
# style) from Debian's own qtbase source with Debian's MinGW-w64, once per machine, and prints the
# folder it is installed in. Usage: tools/build-qt-windows.sh i686|x86_64
#
# The folder is keyed by Qt version, architecture and this script's contents, so a changed option
# builds anew and an unchanged script answers at once. The build runs in a temporary folder beside
# the cache and is renamed into place only when it is complete; a broken run leaves nothing behind
# that looks finished. Jobs: PELOX_QT_JOBS (default: every core).
set -euo pipefail

readonly QT_VERSION=5.15.8
readonly arch=${1:-}
case "$arch" in
    i686 | x86_64) ;;
    *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac

script=$(readlink -f "${BASH_SOURCE[0]}")
key=$(sha256sum "$script" | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pelox-ausgabe
prefix=$cache/qt-$QT_VERSION-$arch-$key
jobs=${PELOX_QT_JOBS:-$(nproc)}

if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# Two builds of the same Qt at once would only race each other: the second one waits and then
# finds the first one's result.
exec 9>"$cache/.lock-qt-$arch"
flock 9
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi
rm -rf "$cache/.build-qt-$QT_VERSION-$arch-"*

work=$(mktemp -d "$cache/.build-qt-$QT_VERSION-$arch-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
say() { echo "build-qt-windows ($arch): $*" >&2; }
fail() {
    say "$1 failed; the last lines of $log:"
    tail -n 40 "$log" >&2
    trap - EXIT
    say "the build folder is kept: $work"
    exit 1
}

# Debian's source of the same release, through a private sources list, so the machine's apt
# set-up stays untouched and no root is needed.
fetch_source() {
    local apt=$work/apt
    mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        awk 'BEGIN { RS = ""; FS = "\n" }
             { for (i = 1; i <= NF; i++) {
                   if ($i ~ /^Types:/) print "Types: deb-src"
                   else if ($i !~ /^#/) print $i
               }
               print "" }' /etc/apt/sources.list.d/debian.sources >"$apt/sources/qtbase-src.sources"
    else # the older one-line format
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources/qtbase-src.list"
    fi
    local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                   -o Debug::NoLocking=1)
    apt-get "${options[@]}" update >>"$log" 2>&1 || fail "apt-get update"
    (cd "$work" && apt-get "${options[@]}" source qtbase-opensource-src) >>"$log" 2>&1 ||
        fail "apt-get source qtbase-opensource-src"
    src=$(find "$work" -maxdepth 1 -type d -name "qtbase-opensource-src-*" | head -n 1)
    [[ -n $src ]] || fail "unpacking the source"
    local version
    version=$(sed -n 's/^MODULE_VERSION *= *//p' "$src/.qmake.conf")
    if [[ $version != "$QT_VERSION" ]]; then
        say "the archive has qtbase $version, this script builds $QT_VERSION: change QT_VERSION"
        exit 1
    fi
    sed -n '1s/^.*(\(.*\)).*$/\1/p' "$src/debian/changelog" >"$work/debian-version"
}

# Debian's plain tool names are the win32 thread model; std::thread and std::mutex need posix.
make_tool_dir() {
    tools=$work/tools
    mkdir -p "$tools"
    local tool name
    for tool in /usr/bin/"$arch"-w64-mingw32-*; do
        name=${tool##*/}
        case "$name" in *-posix | *-win32 | *-12) continue ;; esac
        if [[ -e $tool-posix ]]; then
            ln -s "$tool-posix" "$tools/$name"
        else
            ln -s "$tool" "$tools/$name"
        fi
    done
}

# Only what the program uses; leaving out network, SQL, XML, Concurrent, OpenGL, D-Bus, printing,
# Vulkan and the image format plugins shortens the build by about a third. Debian's repacked
# source has no wintab, hence no tablet events.
configure_qt() {
    mkdir -p "$work/build"
    (cd "$work/build" && MAKEFLAGS=-j$jobs "$src/configure" \
        -prefix "$prefix" \
        -xplatform win32-g++ -device-option "CROSS_COMPILE=$tools/$arch-w64-mingw32-" \
        -opensource -confirm-license -release -shared -strip \
        -nomake examples -nomake tests \
        -opengl no -no-feature-vulkan -no-feature-direct2d -no-dbus -no-icu -no-openssl \
        -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent \
        -no-feature-printer -no-feature-tabletevent \
        -no-feature-imageformatplugin -no-libjpeg -no-gif \
        -qt-zlib -qt-libpng -qt-freetype -qt-pcre -qt-harfbuzz) >>"$log" 2>&1 || fail "configure"
}

build_and_install() {
    make -C "$work/build" -j"$jobs" >>"$log" 2>&1 || fail "make"
    make -C "$work/build" install INSTALL_ROOT="$work/root" >>"$log" 2>&1 || fail "make install"
}

# The licences and where the source is, for whoever passes these DLLs on.
add_licences() {
    local dir=$work/root$prefix/licences
    mkdir -p "$dir"
    cp "$src"/LICENSE.LGPL3 "$src"/LICENSE.GPL3 "$src"/LICENSE.GPL2 "$src"/LICENSE.GPL3-EXCEPT "$dir/"
    cp "$src/debian/copyright" "$dir/debian-copyright"
    cp "$work/debian-version" "$dir/debian-version"
}

say "not in the cache, building Qt $QT_VERSION into $prefix (log: $log)"
SECONDS=0
fetch_source; say "source fetched (${SECONDS} s)"
make_tool_dir
configure_qt; say "configured (${SECONDS} s)"
build_and_install; say "built and installed (${SECONDS} s)"
add_licences
# The second line of times: the CPU time, user and system, of everything the build started.
times >"$work/times"
echo "jobs $jobs: ${SECONDS} s wall, CPU user and system $(sed -n 2p "$work/times")" \
    >"$work/root$prefix/build-time"
say "done: $(cat "$work/root$prefix/build-time")"

touch "$work/root$prefix/.complete"
mv -T "$work/root$prefix" "$prefix"
echo "$prefix"
