#!/usr/bin/env bash
# Runs one Windows program under Wine as a build step (the Windows build's moduleinfo.json):
# in the Wine session the build runs in when there is one (scripts/wine-session.sh exported its
# prefix), else in a session of its own for this one program. The exit status is the program's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX}/drive_c/windows/system32" ]; then
    exec bash "$here/wine-run.sh" "$@"
fi
exec bash "$here/wine-session.sh" bash "$here/wine-run.sh" "$@"
