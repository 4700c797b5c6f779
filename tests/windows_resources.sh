#!/usr/bin/env bash
# The resources of the Windows programs, read back from each .exe (wrestool, icoutils): the
# manifest with the rights (asInvoker), long paths, the Windows versions 7 to 11 and per-monitor
# DPI; the version information with the product, the version, the file's own name and a
# description; and an icon.
# Usage: windows_resources.sh VERSION EXE...
set -euo pipefail
version=$1
shift
fail() { echo "windows_resources: $exe: $*" >&2; exit 1; }
command -v wrestool >/dev/null || { echo "windows_resources: no wrestool (icoutils)" >&2; exit 1; }
for exe in "$@"; do
    manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
    [ -n "$manifest" ] || fail "no manifest (RT_MANIFEST 1)"
    for entry in '<requestedExecutionLevel level="asInvoker"' \
                 'WindowsSettings">true</longPathAware>' \
                 'WindowsSettings">true/pm</dpiAware>' \
                 'WindowsSettings">PerMonitor</dpiAwareness>' \
                 '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>' \
                 '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>' \
                 '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>' \
                 '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
        grep -qF -- "$entry" <<<"$manifest" || fail "the manifest lacks $entry"
    done
    # The version block's strings are UTF-16: each key, then its value, on lines of their own.
    strings=$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null \
        | tr '\000\001\002\003\004\005\006\007\010\011\012\013\014' '\n' | grep -a -v '^$' || true)
    value() { grep -a -A1 -x "$1" <<<"$strings" | sed -n 2p | tr -cd '[:print:]äöüÄÖÜß'; }
    [ "$(value ProductName)" = "Pelox Ausgabe" ] || fail "ProductName is \"$(value ProductName)\""
    [ "$(value ProductVersion)" = "$version" ] || fail "ProductVersion is \"$(value ProductVersion)\""
    [ "$(value FileVersion)" = "$version" ] || fail "FileVersion is \"$(value FileVersion)\""
    name=$(basename "$exe")
    [ "$(value OriginalFilename)" = "$name" ] || fail "OriginalFilename is \"$(value OriginalFilename)\""
    [ -n "$(value FileDescription)" ] || fail "no FileDescription"
    wrestool -l --type=14 "$exe" | grep -q 'group_icon' || fail "no icon"
    echo "windows_resources: $name: manifest, version $version, \"$(value FileDescription)\", icon"
done
