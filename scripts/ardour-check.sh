#!/usr/bin/env bash
# The module in a real DAW: Debian 12's Ardour 7, run headless, loads the built bundle and must
# sound exactly as our own host makes it sound.
#
#   bash scripts/ardour-check.sh [BUILD_DIR]     (default build/ci; built with the ci preset
#                                                 when it holds no module yet)
#
# 1. Ardour's VST 3 scanner must report the plug-in and cache it as an effect with category
#    Fx|Distortion, one input and one output, under the class id that moduleinfo.json gives.
# 2. For two settings, ardour7-lua (Ardour's headless session tool, Dummy backend) builds a
#    session with one mono track running the plug-in; ardour7-export bounces it; the bounce must
#    match vdhost's render of the same input and settings (tolerances below). Ardour bypasses a
#    plug-in that fails to load without a word, so the check also makes sure that the settings
#    change the sound: the dry signal cannot pass.
# 3. With the build's factory presets in the user's VST 3 preset folder, Ardour must list each
#    of them and, loading it, give the parameters the values that `vdpreset info` reads from
#    its file; and the same for the LV2 plug-in, whose presets its bundle describes: each
#    named as a .vstpreset file, each loading that file's values.
# 4. The session of 2 with the LV2 bundle in place of the VST 3 module: its bounce must equal
#    lv2apply's render and vdhost's VST 3 render started on the same values, bit for bit, and
#    the VST 3 bounce within 1e-3 (below).
#
# Everything runs in a private folder: own HOME, XDG cache and config folders and plug-in
# paths, so that no installed plug-in (our own in ~/.vst3 included) takes part; with
# VD_ARDOUR_KEEP=1 in the environment that folder stays for a look. Needs the `ardour`
# package, which this script installs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh ardour lilv-utils

build=${1:-build/ci}
bundle=vd_overdrive_demo.vst3
class="Vardane overdrive example"
lv2_bundle=vd_overdrive_demo.lv2
lv2_uri=https://quintare.example/plugins/vardane-overdrive
if [ ! -x "$build/bin/vdhost" ] || [ ! -f "$build/$bundle/Contents/Resources/moduleinfo.json" ] ||
    [ ! -f "$build/lv2/$lv2_bundle/manifest.ttl" ]; then
    if [ "$build" != build/ci ]; then
        echo "ardour-check: $build holds no built module and host" >&2
        exit 1
    fi
    cmake --preset ci
    cmake --build --preset ci
fi
build=$(cd "$build" && pwd)
vdhost=$build/bin/vdhost
vdsignal=$build/bin/vdsignal
scanner=/usr/lib/ardour7/ardour-vst3-scanner

work=$(mktemp -d "${TMPDIR:-/tmp}/vd-ardour.XXXXXX")
if [ -n "${VD_ARDOUR_KEEP:-}" ]; then
    echo "ardour-check: keeping $work"
else
    trap 'rm -rf -- "$work"' EXIT
fi
mkdir -p "$work/vst3" "$work/lv2" "$work/none" "$work/cache" "$work/config" "$work/home"
cp -R -- "$build/$bundle" "$work/vst3/"
# Ardour trusts a scan cache only when it is newer than the module; the scanner stamps it in
# whole seconds, so a module copied within the same second would count as changed and the Lua
# tool, which never scans, would not know it. The copy is dated a minute back.
find "$work/vst3" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
# Ardour's MIDI audition synth stays on the LV2 path: without it the Lua tool crashed at start
# in 2 of 35 runs here. Beside it only our LV2 bundle, and the LV2 vocabularies it names (the
# class, the units, the port groups and the preset class come from there).
if [ -d /usr/lib/lv2/reasonablesynth.lv2 ]; then
    ln -s /usr/lib/lv2/reasonablesynth.lv2 "$work/lv2/reasonablesynth.lv2"
fi
for vocabulary in core units port-groups presets; do
    ln -s "/usr/lib/lv2/$vocabulary.lv2" "$work/lv2/$vocabulary.lv2"
done
cp -R -- "$build/lv2/$lv2_bundle" "$work/lv2/"
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export VST3_PATH=$work/vst3 LV2_PATH=$work/lv2
export LADSPA_PATH=$work/none VST_PATH=$work/none LXVST_PATH=$work/none

fail() {
    echo "ardour-check: FAILED: $*" >&2
    exit 1
}

# --- 1. The scanner ---------------------------------------------------------------------------
echo "== ardour: VST 3 scanner"
# It exits 0 even for a module it rejects: the report and the cache file are what count.
scan_log=$work/scan.log
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$work/vst3/$bundle" >"$scan_log" 2>&1 || true
grep -qF "Found Plugin: $class" "$scan_log" || { cat "$scan_log" >&2; fail "the scanner did not find \"$class\""; }
python3 - "$XDG_CACHE_HOME/ardour7/vst" "$build/$bundle/Contents/Resources/moduleinfo.json" "$class" <<'PY'
import glob, json, sys
import xml.etree.ElementTree as ET
folder, moduleinfo, name = sys.argv[1:4]
caches = glob.glob(folder + "/*.v3i")
if len(caches) != 1:
    sys.exit(f"ardour-check: FAILED: expected one .v3i cache file in {folder}, found {len(caches)}")
info = ET.parse(caches[0]).getroot().find("VST3Info")
if info is None:
    sys.exit(f"ardour-check: FAILED: {caches[0]} holds no VST3Info")
cid = json.load(open(moduleinfo))["Classes"][0]["CID"]
want = {"name": name, "uid": cid, "category": "Fx|Distortion", "n_inputs": "1", "n_outputs": "1",
        "n_aux_inputs": "0", "n_aux_outputs": "0", "n_midi_inputs": "0", "n_midi_outputs": "0"}
wrong = [f"{k}={info.get(k)!r} (want {v!r})" for k, v in want.items() if info.get(k) != v]
if wrong:
    sys.exit("ardour-check: FAILED: the scanner's cache says " + ", ".join(wrong))
print(f"   cached as {info.get('category')}, {info.get('n_inputs')} in, {info.get('n_outputs')} out, uid {cid}")
PY

# --- 2. Renders -------------------------------------------------------------------------------
rate=48000
lead=1         # seconds of silence before the phrase, see below
phrase=4       # seconds of the plucked-string phrase
record=6.5     # seconds Ardour records; the take must hold lead + phrase
"$vdsignal" generate pluck "$work/phrase.wav" --rate "$rate" --seconds "$phrase"

# run_lua LOG [SCRIPT MARKER] runs tests/ardour/SCRIPT (render.lua) with ardour7-lua, once more
# if it crashes at start (killed by a signal) before it has loaded the plug-in, which each
# script announces with a line "vd-lua: loading the plug-in"; a crash after that, with our code
# running, and a run that ends with a wrong or missing result (no line MARKER, "vd-render: ok")
# are never retried.
run_lua() {
    local log=$1 script=${2:-render.lua} marker=${3:-"vd-render: ok"}
    local attempt rc
    for attempt in 1 2; do
        rm -rf -- "$VD_SESSION_DIR"
        rc=0
        ardour7-lua "$root/tests/ardour/$script" >"$log" 2>&1 || rc=$?
        if [ "$rc" -ge 128 ] && [ "$attempt" -eq 1 ] &&
            ! grep -qx "vd-lua: loading the plug-in" "$log"; then
            echo "   ardour7-lua crashed at start, before loading the plug-in (exit $rc); trying once more"
            continue
        fi
        break
    done
    if [ "$rc" -ne 0 ] || ! grep -qx "$marker" "$log"; then
        tail -n 20 "$log" >&2
        fail "ardour7-lua did not build the session (exit $rc)"
    fi
}

# The normalized value that reaches the module when Ardour holds PLAIN (0 to 100) in single
# precision, as it does: the nearest float to PLAIN / 100, printed so that it reads back exactly.
as_ardour_sends() {
    python3 -c 'import struct, sys; print(repr(struct.unpack("f", struct.pack("f", float(sys.argv[1]) / 100))[0]))' "$1"
}

# check NAME RESULT TOLERANCE: RESULT is a `vdsignal compare` line of vdhost against Ardour.
check() {
    awk -v r="$2" -v tol="$3" -v need=$(((lead + phrase) * rate)) 'BEGIN {
        n = split(r, f, /[ =]/); for (i = 1; i < n; i += 2) a[f[i]] = f[i + 1]
        if (a["frames"] + 0 < need) { print "   the bounce is shorter than the input"; exit 1 }
        if (a["peak_b"] + 0 < 0.05) { print "   the bounce is silent"; exit 1 }
        if (a["max_abs_diff"] + 0 > tol + 0) { print "   beyond the tolerance"; exit 1 }
    }' || fail "$1"
}

# export_session OUT LOG bounces the session with ardour7-export. Debian 12's ardour7-export
# itself aborts now and then at the start of an export ("double free or corruption"), with no
# plug-in of ours in the session just as often (2 of 25 runs with VST3_PATH empty, 1 of 25 with
# our module): such a death by a signal is retried, at most twice, and says so. An export that
# fails otherwise is never retried, and a retried bounce is checked like any other.
export_session() {
    local out=$1 log=$2 attempt rc
    for attempt in 1 2 3; do
        rc=0
        ardour7-export -b float -o "$out" "$VD_SESSION_DIR" "$VD_SESSION_NAME" >"$log" 2>&1 || rc=$?
        if [ "$rc" -ge 128 ] && [ "$attempt" -lt 3 ]; then
            echo "   ardour7-export was killed by a signal (exit $rc, $(tail -c 200 "$log" | tr -s '\r\n' '  ')); trying again"
            continue
        fi
        break
    done
    [ "$rc" -eq 0 ] || { tail -n 20 "$log" >&2; fail "ardour7-export failed (exit $rc)"; }
}

# bounce LABEL TYPE PLUGIN DRIVE TONE VOLUME: a session with one track running PLUGIN (a VST 3
# class name or an LV2 URI, by TYPE) at these values, recorded, its take replaced by the padded
# phrase, exported to $work/LABEL-ardour.wav; the padded phrase is $work/LABEL-in.wav.
bounce() {
    local label=$1 type=$2 plugin=$3 drive=$4 tone=$5 volume=$6
    export VD_SESSION_DIR=$work/session-$label VD_SESSION_NAME=vd VD_RATE=$rate
    export VD_RECORD_SECONDS=$record VD_PLUGIN=$plugin VD_PARAMS=$drive,$tone,$volume
    # For this run only: the preset check after the renders runs the VST 3 module again.
    VD_PLUGIN_TYPE=$type run_lua "$work/$label-lua.log"

    # The tool cannot import audio: the track recorded silence, and its take becomes our input,
    # at the take's own length.
    local takes take frames
    mapfile -t takes < <(find "$VD_SESSION_DIR/interchange" -name '*.wav' -type f)
    [ "${#takes[@]}" -eq 1 ] || fail "expected one recorded take, found ${#takes[@]}"
    take=${takes[0]}
    frames=$("$vdsignal" info "$take" | sed -n 's/^frames=\([0-9]*\) .*/\1/p')
    if [ -z "$frames" ] || [ "$frames" -lt $(((lead + phrase) * rate)) ]; then
        fail "the take holds ${frames:-no} frames, fewer than $(((lead + phrase) * rate))"
    fi
    "$vdsignal" pad "$work/phrase.wav" "$work/$label-in.wav" --frames "$frames" --lead "$lead"
    cp -- "$work/$label-in.wav" "$take"

    export_session "$work/$label-ardour.wav" "$work/$label-export.log"
}

# render_case LABEL DRIVE TONE VOLUME TOLERANCE
render_case() {
    local label=$1 drive=$2 tone=$3 volume=$4 tolerance=$5
    echo "== ardour: render, Drive $drive, Tone $tone, Volume $volume"
    bounce "$label" VST3 "$class" "$drive" "$tone" "$volume"
    local ardour=$work/$label-ardour.wav

    # vdhost twice: with the values as set, and with the values as Ardour delivers them. Ardour
    # sends a session's values with the first block, so the module glides to them (where a
    # glide ends a hair off its target, within rounding, the output differs from a start on
    # the target): vdhost does the same with --first-block.
    "$vdhost" render "$work/vst3/$bundle" "$work/$label-in.wav" "$work/$label-set.wav" \
        --set "Drive=$drive" --set "Tone=$tone" --set "Volume=$volume" --first-block
    "$vdhost" render "$work/vst3/$bundle" "$work/$label-in.wav" "$work/$label-sent.wav" \
        --set "Drive=$(as_ardour_sends "$drive")n" --set "Tone=$(as_ardour_sends "$tone")n" \
        --set "Volume=$(as_ardour_sends "$volume")n" --first-block

    # Ardour's master bus is stereo; the mono track feeds its first channel.
    local sent set dry
    sent=$("$vdsignal" compare "$work/$label-sent.wav" "$ardour" --channel 0)
    set=$("$vdsignal" compare "$work/$label-set.wav" "$ardour" --channel 0)
    dry=$("$vdsignal" compare "$work/$label-in.wav" "$ardour" --channel 0)
    echo "   values as Ardour sends them: $sent"
    echo "   values as set:               $set"
    echo "   the dry input:               $dry"
    check "Ardour differs from vdhost given the same values" "$sent" 0
    check "Ardour differs from vdhost beyond $tolerance" "$set" "$tolerance"
    # A plug-in that Ardour could not run would leave the dry signal.
    awk -v r="$dry" 'BEGIN { n = split(r, f, /[ =]/); for (i = 1; i < n; i += 2) a[f[i]] = f[i + 1]
        exit !(a["max_abs_diff"] + 0 > 0.05) }' || fail "Ardour's bounce is the dry signal"

    # The LV2 bundle in the same session. Ardour hands an LV2 plug-in its control values before
    # the first run, and ours starts on them; the VST 3 processor gets them in its first
    # process call after activation and glides in from the defaults during the lead's silence,
    # and such a glide ends within a float step of its target: the two bounces differed by
    # 3.1e-5 at 50/25/75 and 8.0e-5 at 60/40/80 (where the VST 3 Drive is also one float step
    # off) in the runs here. So the LV2 bounce must equal lv2apply's render of the same take
    # with the same values (tolerance 0), vdhost's render through the VST 3 module started on
    # the values as set (without --first-block; tolerance 0), and the VST 3 bounce within 1e-3:
    # 12 times the measured difference, 50 times below what the settings change.
    echo "== ardour: LV2, Drive $drive, Tone $tone, Volume $volume"
    bounce "$label-lv2" LV2 "$lv2_uri" "$drive" "$tone" "$volume"
    local lv2=$work/$label-lv2-ardour.wav lv2_apply lv2_start lv2_vst3
    lv2apply -i "$work/$label-lv2-in.wav" -o "$work/$label-lv2apply.wav" \
        -c drive "$drive" -c tone "$tone" -c volume "$volume" "$lv2_uri" ||
        fail "lv2apply failed"
    "$vdhost" render "$work/vst3/$bundle" "$work/$label-lv2-in.wav" "$work/$label-start.wav" \
        --set "Drive=$drive" --set "Tone=$tone" --set "Volume=$volume"
    lv2_apply=$("$vdsignal" compare "$work/$label-lv2apply.wav" "$lv2" --channel 0)
    lv2_start=$("$vdsignal" compare "$work/$label-start.wav" "$lv2" --channel 0)
    lv2_vst3=$("$vdsignal" compare "$ardour" "$lv2" --channel 0)
    echo "   lv2apply, the same values:   $lv2_apply"
    echo "   vdhost, VST 3, from sample 0: $lv2_start"
    echo "   Ardour's VST 3 bounce:       $lv2_vst3"
    check "Ardour's LV2 bounce differs from lv2apply's render" "$lv2_apply" 0
    check "Ardour's LV2 bounce differs from the VST 3 module started on the values" "$lv2_start" 0
    check "Ardour's LV2 bounce differs from its VST 3 one beyond 1e-3" "$lv2_vst3" 1e-3
}

# What was measured with Ardour 7.3 on Debian 12, and the tolerances that follow:
# - Ardour starts every export with a fade of its own: its output reached our level only about
#   0.46 s in (22000 samples at 48 kHz; at sample 4800 it was still 14 % low). The input
#   therefore starts with 1 s of silence, which the fade leaves silent, and the whole file is
#   compared.
# - Ardour keeps parameter values in single precision. Given the values it delivers (the
#   nearest floats to 0.6, 0.4, 0.8 and so on), vdhost's render equals Ardour's bounce in every
#   sample, here and at block sizes of 64, 100, 256 and 1024 (Ardour ran 256): tolerance 0.
# - Drive 50, Tone 25, Volume 75 are exact in single precision, so the values as set are the
#   values delivered: tolerance 0 again.
# - Drive 60, Tone 40, Volume 80: Drive reaches the module one float step above 60
#   (60.0000038; Tone and Volume round back to 40 and 80). That is another setting, and the
#   renders differ by up to 5.5e-6 on this phrase (2.8e-7 on a 440 Hz sine): the saturator's
#   antialiasing divides by the difference of neighbouring samples, down to 1e-3 (closer than
#   that it switches formula), which magnifies a one-step change up to a thousandfold.
#   Tolerance 1e-4: 18 times the measured difference, and still 500 times below what the
#   settings change (the bounce must differ from the dry input by 0.05).
render_case exact 50 25 75 0
render_case rounded 60 40 80 1e-4

# --- 3. Presets -------------------------------------------------------------------------------
vdpreset=$build/bin/vdpreset
presets=("$build"/presets/*.vstpreset)
[ -f "${presets[0]}" ] || fail "no factory presets in $build/presets"
folder="$HOME/.vst3/presets/Quintare/$class"
mkdir -p -- "$folder"
cp -- "${presets[@]}" "$folder/"

# check_presets TYPE PLUGIN: Ardour lists the plug-in's presets (the .vstpreset files above for
# the VST 3 module, the bundle's own description for the LV2 plug-in), one per .vstpreset file
# and named as it, and loading each gives the parameters the values that `vdpreset info` reads
# from that file: the LV2 presets must be the VST 3 ones. Ardour names a VST 3 preset after its
# file and an LV2 preset by its label; it keeps values in single precision, so 60 comes back as
# 60.000004: a tolerance of 1e-4 in plain units, far below any step between presets.
check_presets() {
    local type=$1 plugin=$2 log=$work/presets-$1-lua.log file name want got listed
    echo "== ardour: factory presets, $type"
    export VD_SESSION_DIR=$work/session-presets-$type VD_SESSION_NAME=vd VD_PLUGIN=$plugin
    VD_PLUGIN_TYPE=$type run_lua "$log" presets.lua "vd-presets: ok"
    for file in "${presets[@]}"; do
        name=$(basename "$file" .vstpreset)
        want=$("$vdpreset" info "$file" | awk '$1 == "Drive" || $1 == "Tone" || $1 == "Volume" { print $2 }' | paste -sd'|')
        got=$(sed -n "s/^vd-preset: $name|//p" "$log")
        [ -n "$got" ] || { cat "$log" >&2; fail "Ardour does not list the $type preset \"$name\""; }
        awk -v want="$want" -v got="$got" 'BEGIN { n = split(want, w, "|"); split(got, g, "|")
            for (i = 1; i <= n; i++) if ((w[i] - g[i]) ^ 2 > 1e-8) exit 1 }' ||
            fail "Ardour loads the $type preset \"$name\" as $got, the .vstpreset holds $want"
        echo "   $name: $got (file: $want)"
    done
    listed=$(grep -c '^vd-preset: ' "$log")
    [ "$listed" -eq "${#presets[@]}" ] ||
        fail "Ardour lists $listed $type presets, the build wrote ${#presets[@]}"
}
check_presets VST3 "$class"
check_presets LV2 "$lv2_uri"
echo "== ardour: all checks passed"
