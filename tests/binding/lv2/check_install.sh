#!/usr/bin/env bash
# `cmake --install` of the component lv2 alone, into a staging folder (DESTDIR), must bring the
# whole bundle to VD_LV2_INSTALL_DIR and nothing else.
#   check_install.sh CMAKE BUILD_DIR LV2_INSTALL_DIR STAGE
set -euo pipefail
cmake=$1
build=$2
dir=$3
stage=$4
rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --component lv2 >/dev/null
expected=$(printf '%s\n' "$dir/vd_overdrive_demo.lv2/manifest.ttl" \
    "$dir/vd_overdrive_demo.lv2/presets.ttl" \
    "$dir/vd_overdrive_demo.lv2/vd_overdrive_demo.so" \
    "$dir/vd_overdrive_demo.lv2/vd_overdrive_demo.ttl" | sort)
found=$(cd "$stage" && find . -type f | sed 's|^\.||' | sort)
if [ "$found" != "$expected" ]; then
    echo "installed files differ:"
    diff <(echo "$expected") <(echo "$found") || true
    exit 1
fi
echo "ok: $(echo "$found" | tr '\n' ' ')"
