#!/usr/bin/env bash
# `cmake --install` of the component clap alone, into a staging folder (DESTDIR), must bring the
# module to VD_CLAP_INSTALL_DIR and nothing else.
#   check_install.sh CMAKE BUILD_DIR CLAP_INSTALL_DIR STAGE
set -euo pipefail
cmake=$1
build=$2
dir=$3
stage=$4
rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --component clap >/dev/null
expected="$dir/vd_overdrive_demo.clap"
found=$(cd "$stage" && find . -type f | sed 's|^\.||' | sort)
if [ "$found" != "$expected" ]; then
    echo "installed files differ:"
    diff <(echo "$expected") <(echo "$found") || true
    exit 1
fi
echo "ok: $found"
