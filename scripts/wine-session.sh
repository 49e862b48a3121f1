#!/usr/bin/env bash
# Runs a command (usually `cmake --workflow --preset windows`) with a Wine prefix and server of
# its own, e.g.  bash scripts/wine-session.sh cmake --workflow --preset windows
#
# Makes a fresh prefix under /tmp, starts a persistent server for it and initialises the
# prefix, both with every descriptor on /dev/null: the background services that the first
# `wine` starts would otherwise inherit the caller's pipes and keep CTest waiting for them.
# Afterwards it stops that server (wineserver -k acts on $WINEPREFIX only) and removes the
# prefix. The command's exit status is returned.
set -euo pipefail

for tool in wine wineserver; do
    if ! command -v "$tool" >/dev/null; then
        echo "wine-session: $tool not found (bash scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

prefix=$(mktemp -d /tmp/vd-wine.XXXXXX)
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="

stop() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap stop EXIT
trap 'exit 130' INT TERM

wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1

"$@"
