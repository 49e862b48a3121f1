#!/usr/bin/env bash
# Renders the demo: a plucked-string phrase that vdsignal synthesises (Karplus-Strong strings,
# no samples from anywhere), through the module at a few settings, into out/demo/:
#
#   pluck-dry.wav         the phrase itself
#   pluck-clean.wav       Drive 0,   Tone 50, Volume 100
#   pluck-crunch.wav      Drive 50,  Tone 60, Volume 90
#   pluck-lead.wav        Drive 100, Tone 45, Volume 80
#   pluck-drive-sweep.wav Drive moving from 0 to 100 over the phrase, Tone 50, Volume 90
#
#   bash scripts/demo.sh [BUILD_DIR]      (default build/release, as scripts/build.sh leaves it)
#
# It uses the installed bundle when the build's install folder holds one, else the build's own.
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

out=out/demo
mkdir -p "$out"
"$vdsignal" generate pluck "$out/pluck-dry.wav" --seconds 6.5 --level -6

render() {
    local name=$1
    shift
    "$vdhost" render "$bundle" "$out/pluck-dry.wav" "$out/$name.wav" "$@"
    echo "demo: wrote $out/$name.wav ($*)"
}
render pluck-clean --set Drive=0 --set Tone=50 --set Volume=100
render pluck-crunch --set Drive=50 --set Tone=60 --set Volume=90
render pluck-lead --set Drive=100 --set Tone=45 --set Volume=80

automation=$out/drive-sweep.txt
cat >"$automation" <<'EOF'
# seconds  parameter  value: Drive rises in a straight line over the phrase
0.0  Drive  0
6.0  Drive  100
EOF
render pluck-drive-sweep --automation "$automation" --set Tone=50 --set Volume=90
echo "demo: the dry phrase is $out/pluck-dry.wav; rendered through $bundle"
