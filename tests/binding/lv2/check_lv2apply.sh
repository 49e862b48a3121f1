#!/usr/bin/env bash
# A batch run through Debian's lv2apply (lilv) against vdhost's render through the VST 3
# module, same file, same settings: the two output files must hold the same sample bits.
#   check_lv2apply.sh LV2APPLY VDHOST VDSIGNAL VST3_BUNDLE LV2_PATH URI WORKDIR
# At 44.1, 48 and 96 kHz, at the defaults and at other settings (given to lv2apply as control
# values, to vdhost with --set; both take them from the first sample).
set -euo pipefail
lv2apply=$1
vdhost=$2
vdsignal=$3
vst3=$4
lv2path=$5
uri=$6
work=$7
rm -rf "$work"
mkdir -p "$work"

status=0
for rate in 44100 48000 96000; do
    "$vdsignal" generate pluck "$work/in-$rate.wav" --rate "$rate" --seconds 1 >/dev/null
    for settings in "" "60 40 80" "100 0 35"; do
        lv2args=()
        vstargs=()
        if [ -n "$settings" ]; then
            read -r drive tone volume <<<"$settings"
            lv2args=(-c drive "$drive" -c tone "$tone" -c volume "$volume")
            vstargs=(--set "Drive=$drive" --set "Tone=$tone" --set "Volume=$volume")
        fi
        name="$rate Hz, settings ${settings:-default}"
        LV2_PATH="$lv2path" "$lv2apply" -i "$work/in-$rate.wav" -o "$work/lv2.wav" \
            "${lv2args[@]}" "$uri"
        "$vdhost" render "$vst3" "$work/in-$rate.wav" "$work/vst3.wav" --quiet "${vstargs[@]}"
        result=$("$vdsignal" compare "$work/lv2.wav" "$work/vst3.wav")
        case "$result" in
        frames=$((rate))\ max_abs_diff=0\ rms_diff=0\ *) echo "same: $name: $result" ;;
        *)
            echo "DIFFERENT: $name: $result"
            status=1
            ;;
        esac
        # vdsignal compares values; the sample bits must agree too (a -0 against a +0).
        if ! python3 "$(dirname "$0")/same_wav_data.py" "$work/lv2.wav" "$work/vst3.wav"; then
            echo "DIFFERENT BITS: $name"
            status=1
        fi
    done
done
exit "$status"
