#!/usr/bin/env bash
# Checks the built module as a host finds it: its place in the bundle, the symbols it exports
# and the libraries it needs.
#   check_bundle.sh NM READELF MODULE EXPECTED_PATH_SUFFIX EXPORT...
# Passes when MODULE ends in EXPECTED_PATH_SUFFIX, exports exactly the EXPORTs (as
# `nm -D --defined-only` lists them) and needs libc.so.6 and libm.so.6 and nothing else.
set -euo pipefail
nm=$1
readelf=$2
module=$3
suffix=$4
shift 4

status=0
case "$module" in
*"$suffix") ;;
*)
    echo "module at $module, expected it under .../$suffix"
    status=1
    ;;
esac

expected=$(printf '%s\n' "$@" | sort)
exports=$("$nm" -D --defined-only "$module" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort)
if [ "$exports" != "$expected" ]; then
    echo "exports differ:"
    diff <(echo "$expected") <(echo "$exports") || true
    status=1
fi

needed=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort)
if [ -n "${VD_SANITIZE:-}" ]; then
    # A sanitized build: the sanitizer runtimes come on top of libc and libm.
    needed=$(echo "$needed" | grep -Ev '^lib(asan|ubsan|tsan)\.so\.[0-9]+$' || true)
fi
if [ "$needed" != "$(printf 'libc.so.6\nlibm.so.6')" ]; then
    echo "needed libraries differ from libc.so.6 and libm.so.6:"
    echo "$needed"
    status=1
fi

if [ "$status" -eq 0 ]; then
    echo "ok: $(echo "$exports" | tr '\n' ' ')| needs $(echo "$needed" | tr '\n' ' ')"
fi
exit "$status"
