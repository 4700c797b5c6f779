# The Wine tests' common ground, sourced by them: a work folder, a private X server and a private
# Wine prefix in it, all removed at the end. The sourcing script defines fail(), and sets `app`
# to the pid of the program it starts, which is ended at the end.
. "$(dirname "${BASH_SOURCE[0]}")/../wait.sh"
work=$(mktemp -d)
app=""
xvfb=""
unset QT_QPA_PLATFORM # a Windows program uses its own platform plugin, the only one it has
wine_cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap wine_cleanup EXIT

# Xvfb before Wine, so that Wine finds its display from the start; then the prefix: a copy of
# the build's template (PELOX_WINE_TEMPLATE, made once by the wine_prefix fixture), or one made
# here when the script runs without it. The X screen is 1024 x 768, or as large as asked (WxH),
# for a larger desktop later (wine_desktop).
wine_start() {
    wine_display "${1:-}"
    export WINEPREFIX="$work/prefix"
    if [ -n "${PELOX_WINE_TEMPLATE:-}" ]; then
        [ -f "$PELOX_WINE_TEMPLATE/.complete" ] ||
            fail "no Wine prefix template $PELOX_WINE_TEMPLATE (the wine_prefix test makes it)"
        wine_copy_prefix "$PELOX_WINE_TEMPLATE" "$WINEPREFIX"
    else
        wine_make_prefix
    fi
}

# A private X server, of screen size $1 (WxH, 1024x768 unless given), that does not start over
# between its clients (-noreset); sets xvfb and DISPLAY.
wine_display() {
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb=$!
    wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# The prefix in WINEPREFIX, made unless it is there, given the fonts and the desktop of the
# window tests: a virtual desktop, so that Wine draws the windows' captions and close buttons
# itself.
wine_make_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
    fi
    # Wine does not look into /usr/share/wine/fonts here; without them Qt falls back to a serif.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    # ClearType, as Windows has it from the start: without it Wine draws small text in black and
    # white, where its Tahoma loses thin strokes ("Suche a e Pe ox").
    local desktop='HKCU\Control Panel\Desktop'
    wine reg add "$desktop" /v FontSmoothing /d 2 /f >/dev/null 2>&1
    wine reg add "$desktop" /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
    wine reg add "$desktop" /v FontSmoothingOrientation /t REG_DWORD /d 1 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
}

# The virtual desktop's size (WxH, at most the X screen's), for the programs started after.
wine_desktop() {
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$1" /f >/dev/null 2>&1
    wineserver -k
    wineserver -w
}

# Prefix $1 copied to $2 in a fraction of a second: the system's DLLs and fonts (over a gigabyte,
# which no test writes) as hard links, the rest (registry, user folders) as copies of its own.
wine_copy_prefix() {
    local shared=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/Fonts) d
    mkdir -p "$2"
    tar -C "$1" "${shared[@]/#/--exclude=./}" -cf - . | tar -C "$2" -xf - \
        || fail "could not copy the Wine prefix $1"
    for d in "${shared[@]}"; do
        [ -d "$1/$d" ] && cp -al "$1/$d" "$2/${d%/*}/"
    done
    rm -f "$2/.complete"
}

# The screen's resolution (96: 100 %, 144: 150 %), for the programs started after.
wine_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -k
    wineserver -w
}

# A Unix path as Windows programs under Wine take it.
wine_path() {
    local p=${1//\//\\}
    echo "Z:$p"
}

# The zip unpacked into FOLDER (a new one in the work folder, "unpacked" unless given), as a user
# unpacks it; `dir` is then the program's folder inside it.
wine_unpack() {
    local into="$work/${2:-unpacked}"
    [ -f "$1" ] || fail "no zip $1 (cmake --build --preset win32 --target package, or win64)"
    mkdir -p "$into"
    unzip -q "$1" -d "$into"
    dir=$(find "$into" -mindepth 1 -maxdepth 1 -type d)
}
