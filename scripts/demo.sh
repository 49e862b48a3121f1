#!/usr/bin/env bash
# Renders the demo: a plucked-string phrase that vdsignal synthesises (Karplus-Strong strings,
# no samples from anywhere), through the module with each factory preset, by its file, into
# out/demo/:
#
#   pluck-dry.wav              the phrase itself
#   pluck-clean.wav            preset "Clean"
#   pluck-edge-of-breakup.wav  preset "Edge of breakup"
#   pluck-crunch.wav           preset "Crunch"
#   pluck-lead.wav             preset "Lead"
#   pluck-full-drive.wav       preset "Full drive"
#   pluck-drive-sweep.wav      preset "Crunch" with Drive moving from 0 to 100 over the phrase
#
#   bash scripts/demo.sh [BUILD_DIR]      (default build/release, as scripts/build.sh leaves it)
#
# It uses the installed bundle and presets when the build's install folders hold them, else
# the build's own; `vdpreset info` on a preset file lists its values.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
vdhost=$build/bin/vdhost
vdsignal=$build/bin/vdsignal
if [ ! -x "$vdhost" ] || [ ! -x "$vdsignal" ]; then
    echo "demo: no vdhost and vdsignal in $build; run scripts/build.sh first" >&2
    exit 1
fi
installed=$(sed -n 's/^VD_VST3_INSTALL_DIR:PATH=//p' "$build/CMakeCache.txt")
bundle=$installed/vd_overdrive_demo.vst3
if [ -z "$installed" ] || [ ! -d "$bundle" ]; then
    bundle=$build/vd_overdrive_demo.vst3
fi
presets=$(sed -n 's/^VD_PRESET_INSTALL_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -z "$presets" ] || [ ! -f "$presets/Crunch.vstpreset" ]; then
    presets=$build/presets
fi

out=out/demo
mkdir -p "$out"
"$vdsignal" generate pluck "$out/pluck-dry.wav" --seconds 6.5 --level -6

render() {
    local name=$1
    shift
    "$vdhost" render "$bundle" "$out/pluck-dry.wav" "$out/$name.wav" "$@"
    echo "demo: wrote $out/$name.wav ($*)"
}
for name in "Clean" "Edge of breakup" "Crunch" "Lead" "Full drive"; do
    slug=$(echo "$name" | tr 'A-Z ' 'a-z-')
    render "pluck-$slug" --preset "$presets/$name.vstpreset"
done

automation=$out/drive-sweep.txt
cat >"$automation" <<'EOF'
# seconds  parameter  value: Drive rises in a straight line over the phrase
0.0  Drive  0
6.0  Drive  100
EOF
render pluck-drive-sweep --preset "$presets/Crunch.vstpreset" --automation "$automation"
echo "demo: the dry phrase is $out/pluck-dry.wav; rendered through $bundle with the presets in $presets"
