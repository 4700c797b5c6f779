#!/usr/bin/env bash
# The Debian package, made by cpack from this build as the README says, passes lintian with no
# error, and holds what a package must: stripped programs, the copyright file, the changelog and
# a manual page for each program. Exit status 77 (skipped) where lintian is not installed.
# Usage: package_lintian.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "package: $*" >&2; exit 1; }
command -v lintian >/dev/null || { echo "package: lintian is not installed" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/pelox-ausgabe_*_*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in usr/share/doc/pelox-ausgabe/copyright usr/share/doc/pelox-ausgabe/changelog.gz \
         usr/share/man/man1/pelox-ausgabe.1.gz usr/share/man/man1/pelox-vorschau.1.gz \
         usr/share/man/man1/pelox-pruefen.1.gz usr/share/man/man1/pelox-ausgabe-sim.1.gz; do
    grep -q " \./$f$" "$work/contents" || fail "$f is missing"
done
dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/man/man1/pelox-ausgabe.1.gz" | grep -q -- '\\-\\-record' \
    || fail "the manual page of pelox-ausgabe lacks --record from its --help"
# What the icon needs, which no program links: Qt's SVG plugins and the icon theme.
depends=$(dpkg-deb -f "$deb" Depends)
for p in 'libqt[56]svg[56]' hicolor-icon-theme; do
    [[ $depends =~ (^|, )$p ]] || fail "Depends lacks $p: $depends"
done
# Debian's hardening: relro and bind-now, the stack protector; fortified calls where the build
# is optimised (they need the optimiser).
optimised=false
grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=(Release|RelWithDebInfo|MinSizeRel)$' "$build/CMakeCache.txt" \
    && optimised=true
sim=$(find "$work/root/usr/lib" -path '*/pelox-ausgabe/sim/libpelox.so*' -type f)
[ -n "$sim" ] || fail "the simulated card library is missing"
for f in "$work/root/usr/bin/pelox-ausgabe" "$work/root/usr/bin/pelox-vorschau" \
         "$work/root/usr/bin/pelox-pruefen" "$sim"; do
    # Read whole first: grep -q would end the pipe early, and pipefail take readelf's SIGPIPE.
    dynamic=$(readelf -d "$f") headers=$(readelf -lW "$f") symbols=$(readelf --dyn-syms -W "$f")
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$f is not bound at start (bind-now)"
    grep -q 'GNU_RELRO' <<<"$headers" || fail "$f has no read-only relocations (relro)"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$f has no stack protector"
    if $optimised && [[ $f == */usr/bin/* ]]; then
        grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$f calls no fortified function"
    fi
done
# Lintian may not run as root without saying so; that notice is not a finding.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
echo "package: $(basename "$deb") passes lintian with no error; depends on $depends; hardened (fortified: $optimised)"
