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
# Lintian may not run as root without saying so; that notice is not a finding.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
echo "package: $(basename "$deb") passes lintian with no error"
