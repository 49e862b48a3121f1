#!/usr/bin/env bash
# Regenerates the README's pictures in docs/ from renders by the project's own tools (vdsignal
# makes the test signals and measures, vdhost renders them through the module, gnuplot draws):
#
#   docs/tone-response.png   magnitude response at Tone 0, 50 and 100 (Drive 0, Volume 100),
#                            measured with quiet white noise (-40 dBFS), where the chain's
#                            saturator stays linear: transfer function = cross spectrum of
#                            input and output over the input's spectrum, averaged over 8192-
#                            point frames
#   docs/drive-harmonics.png  spectrum of a 220 Hz sine at -6 dBFS at Drive 0, 50 and 100
#                            (Tone 100, Volume 100)
#
#   bash scripts/pictures.sh [BUILD_DIR]      (default build/release)
#
# Needs gnuplot (Debian: gnuplot-nox, which scripts/setup.sh installs).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
vdhost=$build/bin/vdhost
vdsignal=$build/bin/vdsignal
bundle=$build/vd_overdrive_demo.vst3
if [ ! -x "$vdhost" ] || [ ! -d "$bundle" ]; then
    echo "pictures: no vdhost or bundle in $build; run scripts/build.sh first" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vd-pictures.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Every render starts with the settings gliding in from the defaults; the measurements skip
# the first half second.
"$vdsignal" generate noise "$work/noise.wav" --seconds 20 --level -40
for tone in 0 50 100; do
    "$vdhost" render "$bundle" "$work/noise.wav" "$work/tone-$tone.wav" \
        --set Drive=0 --set Tone=$tone --set Volume=100
    "$vdsignal" response "$work/noise.wav" "$work/tone-$tone.wav" --from 0.5 --fft 8192 \
        >"$work/tone-$tone.txt"
done

"$vdsignal" generate sine "$work/sine.wav" --seconds 4 --frequency 220 --level -6
for drive in 0 50 100; do
    "$vdhost" render "$bundle" "$work/sine.wav" "$work/drive-$drive.wav" \
        --set Drive=$drive --set Tone=100 --set Volume=100
    "$vdsignal" spectrum "$work/drive-$drive.wav" --from 0.5 --fft 16384 >"$work/drive-$drive.txt"
done

mkdir -p docs
gnuplot <<EOF
set terminal pngcairo size 900,520 font "DejaVu Sans,11"
set grid xtics mxtics ytics lc rgb "#dddddd"
set logscale x
set xrange [20:20000]
set xtics ("20" 20, "50" 50, "100" 100, "200" 200, "500" 500, "1k" 1000, "2k" 2000, "5k" 5000, "10k" 10000, "20k" 20000)
set xlabel "Frequency (Hz)"
set key bottom left box opaque

set output "docs/tone-response.png"
set title "Vardane overdrive example: magnitude response by Tone (Drive 0, Volume 100, -40 dBFS noise)"
set ylabel "Gain (dB)"
set yrange [-30:20]
plot "$work/tone-0.txt" with lines lw 2 lc rgb "#1f4e9a" title "Tone 0", \
     "$work/tone-50.txt" with lines lw 2 lc rgb "#d0711c" title "Tone 50", \
     "$work/tone-100.txt" with lines lw 2 lc rgb "#2e8b3a" title "Tone 100"

set output "docs/drive-harmonics.png"
set terminal pngcairo size 900,760 font "DejaVu Sans,11"
unset title
set ylabel "Level (dBFS)"
set yrange [-130:10]
set ytics 20
set key top right box opaque
set multiplot layout 3,1 title "Vardane overdrive example: spectrum of a 220 Hz sine at -6 dBFS by Drive (Tone 100, Volume 100)"
set format x ""
unset xlabel
plot "$work/drive-0.txt" with lines lw 1.5 lc rgb "#1f4e9a" title "Drive 0"
plot "$work/drive-50.txt" with lines lw 1.5 lc rgb "#d0711c" title "Drive 50"
set format x "%g"
set xlabel "Frequency (Hz)"
plot "$work/drive-100.txt" with lines lw 1.5 lc rgb "#b22222" title "Drive 100"
unset multiplot
EOF
echo "pictures: wrote docs/tone-response.png and docs/drive-harmonics.png"
