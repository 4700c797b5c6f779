#!/usr/bin/env bash
# The setup on Windows, under Wine, as an administrator rolls it out and a card owner uses it:
#   the setup, the programs it installs and its uninstaller have this build's bitness;
#   a silent install (/S /D=FOLDER) puts the files into that folder, qt.conf among them, the six
#   shortcuts into the Start menu's folder "Pelox Ausgabe", and registers the uninstaller for the
#   user, with the version, the publisher, the size and a quiet uninstall that waits;
#   each shortcut (read by lnklist.exe, as Windows reads it) points at the installed files;
#   the program started as the simulator's shortcut says finds both cards, and so does the
#   program's own shortcut once a Pelox.dll lies beside it;
#   while the program runs, the setup, the uninstaller and the registered quiet uninstall say so,
#   change nothing and end with status 2;
#   a second install over the first replaces it, and keeps the user's files;
#   the registered quiet uninstall ends with status 0 once it is done: it removed every file,
#   shortcut and registry entry the setup made, itself too, and the simulated cards' block file,
#   and kept a Pelox.dll and a recording put into the folder, and with them the folder, and a
#   file of the user's beside the block;
#   without /D the setup installs into %LOCALAPPDATA%\Programs\Pelox Ausgabe, and the uninstall
#   of an untouched folder removes it whole;
#   over a folder with a space in its name that holds a Pelox.dll of the other bitness the silent
#   setup changes nothing and ends with status 2; with one of its own bitness it installs there,
#   and the registered quiet uninstall, run as Windows runs it (CreateProcess with the line as
#   registered), removes it and keeps the Pelox.dll.
# Usage: setup_wine.sh SETUP WINCLICK_EXE LNKLIST_EXE BITS
set -euo pipefail
setup=$1 winclick=$2 lnklist=$3 bits=$4
caption='Beispiel Programm Pelox Ausgabe'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelox Ausgabe'
fail() {
    echo "setup_wine: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    [ -f "$work/sim.log" ] && tail -n 8 "$work/sim.log" | sed 's/^/  simulator: /' >&2
    exit 1
}
# No menu entries of the Linux desktop for the prefix's shortcuts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
. "$(dirname "$0")/wine_x11.sh"

if [ "$bits" = 32 ]; then format=pei-i386 objdump=i686-w64-mingw32-objdump
else format=pei-x86-64 objdump=x86_64-w64-mingw32-objdump; fi
has_bitness() {
    "$objdump" -f "$1" | grep -q "file format $format" || fail "$1 is not $format"
}
[ -f "$setup" ] || fail "no setup $setup (cmake --build --preset win$bits --target package)"
has_bitness "$setup"

wine_start
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
log="$work/sim.log"
winlog=$(wine_path "$log")
inst='C:\PeloxTest\Ausgabe'
dir="$WINEPREFIX/drive_c/PeloxTest/Ausgabe"
uninstaller="$dir/Deinstallieren.exe"

# --- A silent install into the test's folder ----------------------------------------------------
wine "$setup" /S "/D=$inst" || fail "the silent install ended with status $?"
for f in pelox-ausgabe.exe pelox-pruefen.exe Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll \
         platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll \
         libwinpthread-1.dll LIESMICH.txt simulator/Pelox.dll "simulator/Simulator starten.cmd" \
         lizenzen/LICENSE.LGPL3 lizenzen/QUELLEN.txt lizenzen/LICENSE.txt Deinstallieren.exe qt.conf; do
    [ -f "$dir/$f" ] || fail "the setup installed no $f"
done
[ ! -e "$dir/Pelox.dll" ] || fail "the setup put a Pelox.dll beside the program"
for f in pelox-ausgabe.exe pelox-pruefen.exe simulator/Pelox.dll Deinstallieren.exe; do
    has_bitness "$dir/$f"
done
(cd "$dir" && find . -mindepth 1 | sort) >"$work/installed"
echo "setup_wine: installed $(grep -c . "$work/installed") files and folders into $inst; setup, programs and uninstaller are $format"

# Registered for this user, as "Apps" lists it.
wine reg query "$key" >"$work/key" 2>&1 || fail "no uninstall entry $key"
tr -d '\r' <"$work/key" >"$work/key.txt"
value() { sed -n "s/^ *$1 *REG_[A-Z]* *//p" "$work/key.txt"; }
[ "$(value DisplayVersion)" = 1.0 ] || fail "DisplayVersion is '$(value DisplayVersion)'"
[ "$(value DisplayName)" = "Pelox Ausgabe 1.0 ($bits Bit)" ] || fail "DisplayName is '$(value DisplayName)'"
[ -n "$(value Publisher)" ] || fail "no Publisher"
[ "$(value UninstallString)" = "\"$inst\\Deinstallieren.exe\"" ] \
    || fail "UninstallString is '$(value UninstallString)'"
[ "$(value InstallLocation)" = "$inst" ] || fail "InstallLocation is '$(value InstallLocation)'"
# Run in place (_?=), so that the caller waits for it and gets its status.
quiet=$(value QuietUninstallString)
[ "$quiet" = "\"$inst\\Deinstallieren.exe\" /S _?=$inst" ] || fail "QuietUninstallString is '$quiet'"
size=$(($(value EstimatedSize)))
installed_kb=$(du -sk "$dir" | cut -f1)
[ "$size" -gt $((installed_kb / 2)) ] && [ "$size" -lt $((installed_kb * 2)) ] \
    || fail "EstimatedSize is $size KB, the folder has $installed_kb KB"
echo "setup_wine: registered: $(value DisplayName), $(value Publisher), $size KB"

# --- The Start menu ----------------------------------------------------------------------------
menu=$(find "$WINEPREFIX/drive_c/users" -type d -path '*/Start Menu/Programs/Pelox Ausgabe' | head -n 1)
[ -n "$menu" ] || fail "no Start-menu folder \"Pelox Ausgabe\""
wine "$lnklist" "$(wine_path "$menu")" | tr -d '\r' | LC_ALL=C sort >"$work/shortcuts" \
    || fail "the shortcuts cannot be read"
shortcut() { # NAME FIELD (2: target, 3: arguments, 4: working folder)
    awk -F '\t' -v name="$1.lnk" -v field="$2" '$1 == name { print $field }' "$work/shortcuts"
}
names=$(cut -f1 "$work/shortcuts" | tr '\n' '|')
[ "$names" = "Liesmich.lnk|Pelox Ausgabe (sparsam).lnk|Pelox Ausgabe – Simulator.lnk|Pelox Ausgabe.lnk|Pelox-Bibliothek prüfen.lnk|Programmordner öffnen.lnk|" ] \
    || fail "the Start menu holds: $names"
[ "$(shortcut 'Pelox Ausgabe' 2)" = "$inst\\pelox-ausgabe.exe" ] || fail "Pelox Ausgabe: $(shortcut 'Pelox Ausgabe' 2)"
[ "$(shortcut 'Pelox Ausgabe – Simulator' 2)" = "$inst\\pelox-ausgabe.exe" ] \
    || fail "Pelox Ausgabe – Simulator: $(shortcut 'Pelox Ausgabe – Simulator' 2)"
case "$(shortcut 'Pelox Ausgabe – Simulator' 3)" in
    "--bibliothek \"$inst\\simulator\\Pelox.dll\""*) ;;
    *) fail "Pelox Ausgabe – Simulator takes: $(shortcut 'Pelox Ausgabe – Simulator' 3)" ;;
esac
[ "$(shortcut Liesmich 2)" = "$inst\\LIESMICH.txt" ] || fail "Liesmich: $(shortcut Liesmich 2)"
[ "$(shortcut 'Pelox Ausgabe (sparsam)' 2)" = "$inst\\pelox-ausgabe.exe" ] \
    && [ "$(shortcut 'Pelox Ausgabe (sparsam)' 3)" = "--sparsam" ] \
    || fail "Pelox Ausgabe (sparsam): $(shortcut 'Pelox Ausgabe (sparsam)' 2) $(shortcut 'Pelox Ausgabe (sparsam)' 3)"
[ "$(shortcut 'Programmordner öffnen' 2)" = "$inst" ] \
    || fail "Programmordner öffnen: $(shortcut 'Programmordner öffnen' 2)"
check_target=$(shortcut 'Pelox-Bibliothek prüfen' 2)
case "$check_target" in *\\cmd.exe) ;; *) fail "Pelox-Bibliothek prüfen: $check_target" ;; esac
case "$(shortcut 'Pelox-Bibliothek prüfen' 3)" in
    "/c \"title Pelox-Bibliothek prüfen& \"$inst\\pelox-pruefen.exe\" & set /p "*) ;;
    *) fail "Pelox-Bibliothek prüfen takes: $(shortcut 'Pelox-Bibliothek prüfen' 3)" ;;
esac
# Tabs are white space to read: an empty field would vanish, hence cut.
while read -r name; do
    target=$(shortcut "${name%.lnk}" 2)
    [ -e "$(unix_path "$target")" ] || fail "$name points at $target, which is not there"
    [ "$(shortcut "${name%.lnk}" 4)" = "$inst" ] || fail "$name starts in $(shortcut "${name%.lnk}" 4)"
done < <(cut -f1 "$work/shortcuts")
names=${names%|}
echo "setup_wine: the Start menu holds ${names//|/, }; each points at the installed files"

# --- The program, started as its shortcuts say -------------------------------------------------
app_started_from() { # NAME [ARGUMENTS...]: the shortcut's target, its arguments and then these
    local target arguments
    target=$(unix_path "$(shortcut "$1" 2)")
    arguments=$(shortcut "$1" 3)
    shift
    eval "local -a args=($arguments)"
    rm -f "$log"
    (cd "$dir" && PELOX_SIM_LOG="$winlog" PELOX_SIM_CARDS=2 \
        exec wine "$target" "${args[@]}" "$@" >"$work/program.log" 2>&1) &
    app=$!
    wine "$winclick" wait "$caption" 60 >/dev/null || fail "no window appeared"
}
# The click is made again while no card opens within 5 s: a window that the simulator's shortcut
# starts beside the program (the preview) may take a click meant for the search as it appears.
# Once the search runs its button is disabled, so no second search is made.
search_finds_both_cards() {
    for _ in 1 2 3 4; do
        wine "$winclick" click "$caption" 72 52 || fail "could not click the search"
        wait_until 5 grep -qs '^open card 1 ' "$log" && break
    done
    wait_until 20 grep -qs '^open card 2 ' "$log" || fail "$1: the search did not open both cards"
}
close_program() {
    wine "$winclick" close "$caption" || fail "no close button"
    for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || { app=""; return 0; }; sleep 0.1; done
    fail "the program did not end"
}

app_started_from 'Pelox Ausgabe – Simulator'
search_finds_both_cards "Pelox Ausgabe – Simulator"
close_program
grep -q '^open card 1 ' "$log" || fail "Pelox Ausgabe – Simulator: card 1 was not opened"
echo "setup_wine: \"Pelox Ausgabe – Simulator\" started the installed program; the search opened both cards"

# As a card owner puts the card's Pelox.dll, and records there.
cp "$dir/simulator/Pelox.dll" "$dir/Pelox.dll"
app_started_from 'Pelox Ausgabe' --record "$inst\\aufnahme.ild"
search_finds_both_cards "Pelox Ausgabe"

# The registered quiet uninstall as a roll-out tool runs it: the program and its arguments.
run_quiet_uninstall() {
    local program=${quiet#\"}
    program=${program%%\"*}
    local -a args
    read -r -a args <<<"${quiet#\"$program\" }"
    wine "$program" "${args[@]}"
}

# --- While the program runs --------------------------------------------------------------------
stamp() { (cd "$dir" && find . -mindepth 1 -printf '%p %s %T@\n' | sort); }
stamp >"$work/before"
status=0
wine "$setup" /S "/D=$inst" || status=$?
[ "$status" = 2 ] || fail "the setup while the program runs ended with status $status, not 2"
status=0
wine "$uninstaller" /S "_?=$inst" || status=$?
[ "$status" = 2 ] || fail "the uninstaller while the program runs ended with status $status, not 2"
status=0
run_quiet_uninstall || status=$?
[ "$status" = 2 ] || fail "the registered quiet uninstall while the program runs ended with status $status, not 2"
stamp >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the folder changed while the program ran"
wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry went while the program ran"
close_program
[ -f "$dir/aufnahme.ild" ] || fail "the program recorded no aufnahme.ild"
echo "setup_wine: \"Pelox Ausgabe\" found both cards through a Pelox.dll beside it; while it ran, setup, uninstaller and the registered quiet uninstall changed nothing and ended with status 2"

# --- Installed over ----------------------------------------------------------------------------
rm "$dir/lizenzen/QUELLEN.txt"
wine "$setup" /S || fail "the install over the first ended with status $?"
[ -f "$dir/lizenzen/QUELLEN.txt" ] || fail "the install over the first did not install into $inst"
for f in Pelox.dll aufnahme.ild aufnahme.csv; do
    [ -f "$dir/$f" ] || fail "the install over the first removed the user's $f"
done
[ "$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -c 'Pelox')" = 1 ] \
    || fail "more than one uninstall entry"
echo "setup_wine: installed again over the first into its folder, the user's Pelox.dll and recording kept"

# --- The registered quiet uninstall -----------------------------------------------------------
local_data=$(unix_path "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
block="$local_data/Pelox Ausgabe/pelox-sim-v3.block"
[ -f "$block" ] || fail "the simulated cards made no $block"
echo "a file of the user's" >"$local_data/Pelox Ausgabe/eigene.txt"
status=0
run_quiet_uninstall || status=$?
[ "$status" = 0 ] || fail "the registered quiet uninstall ended with status $status"
[ ! -e "$block" ] || fail "the uninstall left the block file $block"
[ -f "$local_data/Pelox Ausgabe/eigene.txt" ] || fail "the uninstall removed a file of the user's beside the block"
# Its own file goes by a copy in the temporary folder, once it has ended.
timeout 120 wineserver -w || fail "the uninstaller did not end"
remaining=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$remaining" = "./Pelox.dll ./aufnahme.csv ./aufnahme.ild " ] \
    || fail "after the uninstall the folder holds: $remaining"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there: $(ls "$menu")"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
echo "setup_wine: the registered quiet uninstall waited and removed its $(grep -c . "$work/installed") files and folders, the shortcuts, its entry and the block file; Pelox.dll, the recording and the user's file beside the block stay"

# --- The default folder ------------------------------------------------------------------------
wine "$setup" /S || fail "the install into the default folder ended with status $?"
default=$(unix_path "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')\Programs\Pelox Ausgabe")
[ -f "$default/pelox-ausgabe.exe" ] || fail "without /D the setup did not install into $default"
wine "$default/Deinstallieren.exe" /S || fail "the uninstaller ended with status $?"
timeout 120 wineserver -w || fail "the uninstaller did not end"
[ ! -e "$default" ] || fail "the uninstall left $default: $(ls -A "$default")"
echo "setup_wine: without /D installed into %LOCALAPPDATA%\\Programs\\Pelox Ausgabe, and removed whole"

# --- A folder with a space, and the card's Pelox.dll of the other bitness in it -----------------
# A Pelox.dll as far as the setup reads it: the DOS header's "MZ" and e_lfanew (0x40), then the
# PE signature and the machine type (i386 0x014C, x64 0x8664).
pe_file() { # FILE MACHINE_BYTES
    { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\0\0\0PE\0\0'"$2"; head -c 64 /dev/zero; } >"$1"
}
if [ "$bits" = 32 ]; then own='\x4c\x01' other='\x64\x86' otherBits=64
else own='\x64\x86' other='\x4c\x01' otherBits=32; fi
spaced='C:\Pelox Test\Mit Leerzeichen'
spacedDir="$WINEPREFIX/drive_c/Pelox Test/Mit Leerzeichen"
mkdir -p "$spacedDir"
pe_file "$spacedDir/Pelox.dll" "$other"
cp "$spacedDir/Pelox.dll" "$work/other.dll"
# /D= takes the rest of the line, spaces and all, and only unquoted: started as Windows starts a
# command line, not through wine, which quotes an argument with a space.
setup_into_spaced() { wine "$winclick" run "\"$(wine_path "$setup")\" /S /D=$spaced"; }
status=0
setup_into_spaced || status=$?
[ "$status" = 2 ] || fail "the setup over a $otherBits-bit Pelox.dll ended with status $status, not 2"
[ "$(cd "$spacedDir" && find . -mindepth 1)" = ./Pelox.dll ] \
    || fail "the setup over a $otherBits-bit Pelox.dll changed the folder: $(ls -A "$spacedDir")"
cmp -s "$spacedDir/Pelox.dll" "$work/other.dll" || fail "the setup changed the $otherBits-bit Pelox.dll"
! wine reg query "$key" >/dev/null 2>&1 || fail "the refused setup registered itself"
echo "setup_wine: over a $otherBits-bit Pelox.dll in \"$spaced\" the silent setup changed nothing and ended with status 2"

# With the card's Pelox.dll of this bitness it installs into that folder.
pe_file "$spacedDir/Pelox.dll" "$own"
setup_into_spaced || fail "the install into \"$spaced\" ended with status $?"
[ -f "$spacedDir/pelox-ausgabe.exe" ] || fail "the setup did not install into \"$spaced\""
wine reg query "$key" >"$work/key" 2>&1 || fail "no uninstall entry for \"$spaced\""
tr -d '\r' <"$work/key" >"$work/key.txt"
[ "$(value InstallLocation)" = "$spaced" ] || fail "InstallLocation is '$(value InstallLocation)'"
quiet=$(value QuietUninstallString)
[ "$quiet" = "\"$spaced\\Deinstallieren.exe\" /S _?=$spaced" ] || fail "QuietUninstallString is '$quiet'"

# The registered quiet uninstall as Windows runs a registered command: the line as it stands,
# so that "_?=" with its space reaches the uninstaller unquoted.
status=0
wine "$winclick" run "$quiet" || status=$?
[ "$status" = 0 ] || fail "the registered quiet uninstall of \"$spaced\" ended with status $status"
# Run in place, it has removed the programs when it ends; an uninstaller that did not see its
# "_?=" would have handed the work to a copy of itself and ended at once.
[ ! -e "$spacedDir/pelox-ausgabe.exe" ] \
    || fail "the registered quiet uninstall of \"$spaced\" ended before it removed the programs"
timeout 120 wineserver -w || fail "the uninstaller did not end"
[ "$(cd "$spacedDir" && find . -mindepth 1)" = ./Pelox.dll ] \
    || fail "after the uninstall \"$spaced\" holds: $(ls -A "$spacedDir")"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry of \"$spaced\" is still there"
echo "setup_wine: installed into \"$spaced\" beside a $bits-bit Pelox.dll; the registered quiet uninstall, run as Windows runs it, removed it and kept the Pelox.dll"
