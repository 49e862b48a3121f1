#!/usr/bin/env bash
# Runs one Windows program under Wine: the cross-compiling emulator of the windows preset, so
# CTest runs every test program (and the gtest discovery) through here. It needs the Wine
# prefix and server that scripts/wine-session.sh prepares.
#
# winedbg.exe=d: without it a crashing program starts the debugger and the run exits 0.
# mscoree,mshtml= (disabled): no Mono or Gecko installer. Carriage returns are dropped from
# standard output, which the C runtime writes in text mode: the gtest discovery would
# otherwise read "Suite.\r" as a suite name. The exit status is the program's.
set -uo pipefail

if [ -z "${WINEPREFIX:-}" ] || [ ! -d "${WINEPREFIX}/drive_c/windows/system32" ]; then
    echo "wine-run: no prepared Wine prefix; run the command through scripts/wine-session.sh" >&2
    exit 125
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="

# A program that exits with a failure before it writes a single line gets a line of its own
# on standard error with Wine's exit status, so that such a failure shows what it was.
wine "$@" | tr -d '\r' | awk '{ print; fflush(); n++ } END { exit n > 0 ? 0 : 3 }'
status=("${PIPESTATUS[@]}")
if [ "${status[0]}" -ne 0 ] && [ "${status[2]}" -eq 3 ]; then
    echo "wine-run: $1 exited with status ${status[0]} before writing anything" >&2
fi
exit "${status[0]}"
