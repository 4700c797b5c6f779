# The Wine tests' common ground, sourced by them: a work folder, a private X server and a private
# Wine prefix in it, all removed at the end. The sourcing script defines fail(), and sets `app`
# to the pid of the program it starts, which is ended at the end.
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

# Xvfb before wineboot, so that Wine finds its display from the start; a virtual desktop, so
# that Wine draws the windows' captions and close buttons itself, of 1024 x 768. The X screen is
# that large too, or as large as asked (WxH), for a larger desktop later (wine_desktop).
wine_start() {
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
    export WINEPREFIX="$work/prefix"
    wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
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
