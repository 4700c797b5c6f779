#!/usr/bin/env bash
# pelox-pruefen's text report onto a full standard output (/dev/full): status 4 and one line on
# standard error naming the system's error. Usage: pruefen_stdout_full.sh COMMAND [ARGS...]
set -uo pipefail
errors=$("$@" 2>&1 >/dev/full)
status=$?
printf '%s\n' "$errors"
[ "$status" = 4 ] || { echo "pruefen-stdout-full: exit status $status, expected 4" >&2; exit 1; }
want="pelox-pruefen: der Bericht auf der Standardausgabe lässt sich nicht schreiben: No space left on device"
[ "$(grep -c "lässt sich nicht schreiben" <<<"$errors")" = 1 ] && grep -qxF -- "$want" <<<"$errors" \
    || { echo "pruefen-stdout-full: not said once: $want" >&2; exit 1; }
