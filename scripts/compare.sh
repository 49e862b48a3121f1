#!/usr/bin/env bash
# Times our module beside other drive plug-ins from Debian's packages, on this machine, in one
# run, and prints one table: nanoseconds of CPU per host sample per channel, the real-time
# factor per channel (seconds of one channel of audio per second of CPU) and the ratio to ours.
#
#   bash scripts/compare.sh [--repeats N] [--seconds S] [--cpu C]
#
# For a fresh Debian 12 machine: installs what is missing (apt-get), builds the release module
# and vdhost into build/release as scripts/build.sh does (ninja rebuilds only what changed),
# then right after:
#   - ours, ZamTube and ZamAutoSat (zam-plugins' VST 3 bundles in /usr/lib/vst3) through
#     `vdhost bench`, 48000 Hz, blocks of 256, the guitar-like signal on every input channel,
#     each plug-in at its default settings;
#   - our LV2 bundle (build/release/lv2) and Calf Saturator (calf-plugins, LV2) through
#     lv2bench (lilv-utils), 48000 Hz, blocks of 256, the same host feeding the same silence;
#     Calf's ratio is to our LV2 figure. Ours also runs silence through vdhost, so that the two
#     hosts can be set side by side.
# Every figure is the median of N runs (default 7), each of S seconds of audio (default 60);
# the runs go in rounds (one run of each per round) so that a busy spell hits all alike.
# --cpu C pins every run to logical CPU C (taskset).
#
# The table goes to stdout and out/compare/table.md; every run's raw line and the peers'
# messages on stderr go to out/compare/runs.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

repeats=7
audio_seconds=60
cpu=""
while [ $# -gt 0 ]; do
    case "$1" in
    --repeats) repeats="$2"; shift 2 ;;
    --seconds) audio_seconds="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
case "$repeats" in '' | *[!0-9]* | 0) echo "compare.sh: --repeats needs a whole number >= 1" >&2; exit 2 ;; esac

case "$audio_seconds" in '' | *[!0-9.]* | *.*.*) echo "compare.sh: --seconds needs a number" >&2; exit 2 ;; esac
rate=48000
block=256

# The build's packages and the peers (lv2ls, lv2info and lv2bench come with lilv-utils).
bash scripts/setup.sh zam-plugins lilv-utils calf-plugins
frames=$(python3 -c "print(round(float('$audio_seconds') * $rate))")
if [ "$frames" -lt "$block" ]; then
    echo "compare.sh: --seconds $audio_seconds gives fewer than $block samples" >&2
    exit 2
fi

cmake --preset release -B build/release --fresh
cmake --build build/release

vdhost=build/release/bin/vdhost
ours=build/release/vd_overdrive_demo.vst3
zam_tube=/usr/lib/vst3/ZamTube.vst3
zam_autosat=/usr/lib/vst3/ZamAutoSat.vst3
calf_name="Calf Saturator"
calf_uri=$(lv2ls | grep -x 'http://calf.sourceforge.net/plugins/Saturator' || true)
if [ -z "$calf_uri" ]; then
    # Whatever URI the installed Calf gives its saturator.
    calf_uri=$(lv2ls | grep -i 'calf' | grep -i '/Saturator$' | head -n 1 || true)
fi
for b in "$ours" "$zam_tube" "$zam_autosat"; do
    [ -d "$b" ] || { echo "compare.sh: missing bundle $b" >&2; exit 1; }
done
[ -n "$calf_uri" ] || { echo "compare.sh: lv2ls lists no Calf Saturator" >&2; exit 1; }

# lv2bench finds our bundle in the build, before any installed copy.
ours_lv2_uri=https://quintare.example/plugins/vardane-overdrive
export LV2_PATH=$PWD/build/release/lv2:$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2

# lv2bench connects every audio port; the figure per channel divides by the input ports.
audio_inputs() { # URI
    lv2info "$1" | python3 -c '
import re, sys
blocks = re.split(r"\n\s*Port \d+:", sys.stdin.read())[1:]
print(sum(1 for b in blocks if "#AudioPort" in b and "#InputPort" in b))'
}
calf_channels=$(audio_inputs "$calf_uri")
ours_lv2_channels=$(audio_inputs "$ours_lv2_uri")
[ "$ours_lv2_channels" = 1 ] || { echo "compare.sh: lv2info does not list our LV2 bundle" >&2; exit 1; }

pin=()
if [ -n "$cpu" ]; then
    pin=(taskset -c "$cpu")
fi

out=out/compare
mkdir -p "$out"
runs="$out/runs.txt"
: >"$runs"

# One run of one configuration: appends "NAME ns_per_sample=... channels=..." to runs.txt.
bench_vst3() { # NAME BUNDLE SIGNAL
    local line
    line=$("${pin[@]}" "$vdhost" bench "$2" --rate "$rate" --block "$block" --signal "$3" \
        --seconds "$audio_seconds" 2>>"$runs.stderr") || {
        cat "$runs.stderr" >&2
        echo "compare.sh: vdhost bench $2 failed" >&2
        exit 1
    }
    echo "$1 $line" >>"$runs"
}
bench_lv2() { # NAME URI CHANNELS
    local line time
    # lv2bench prints "SECONDS URI": the time of the run calls over all frames.
    line=$("${pin[@]}" lv2bench -b "$block" -n "$frames" "$2" 2>>"$runs.stderr") || {
        cat "$runs.stderr" >&2
        echo "compare.sh: lv2bench $2 failed" >&2
        exit 1
    }
    time=$(echo "$line" | awk -v uri="$2" '$2 == uri { print $1 }')
    [ -n "$time" ] || { echo "compare.sh: no figure from lv2bench: $line" >&2; exit 1; }
    echo "$1 lv2bench_seconds=$time samples=$frames rate=$rate block=$block signal=silence channels=$3" >>"$runs"
}

: >"$runs.stderr"
echo "compare.sh: $repeats rounds of $audio_seconds s of audio at $rate Hz, blocks of $block"
for ((r = 1; r <= repeats; r++)); do
    echo "compare.sh: round $r of $repeats"
    bench_vst3 ours-guitar "$ours" guitar
    bench_vst3 ours-silence "$ours" silence
    bench_vst3 zamtube "$zam_tube" guitar
    bench_vst3 zamautosat "$zam_autosat" guitar
    bench_lv2 ours-lv2 "$ours_lv2_uri" "$ours_lv2_channels"
    bench_lv2 calf "$calf_uri" "$calf_channels"
done
cat "$runs.stderr" >>"$runs"
rm -f "$runs.stderr"

cpu_model=$(grep -m 1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
cpu_family=$(grep -m 1 '^cpu family' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')
cpu_number=$(grep -m 1 '^model[[:space:]]*:' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')
machine="${cpu_model:-unknown CPU} (family ${cpu_family:-?}, model ${cpu_number:-?}), $(nproc) logical CPUs"
commit=$(git describe --always --dirty 2>/dev/null || echo "no git")

python3 - "$runs" "$repeats" "$audio_seconds" "$machine" "$(date -u +%Y-%m-%d)" "$commit" \
    "$calf_name" "$calf_uri" >"$out/table.md" <<'EOF'
import statistics, sys

runs, repeats, seconds, machine, date, commit, calf_name, calf_uri = sys.argv[1:]
names = {"ours-guitar", "ours-silence", "ours-lv2", "zamtube", "zamautosat", "calf"}
values = {}
for line in open(runs):
    fields = line.split()
    if not fields or fields[0] not in names:
        continue
    kv = dict(f.split("=", 1) for f in fields[1:] if "=" in f)
    channels = int(kv["channels"])
    samples = int(kv["samples"])
    if "ns_per_sample" in kv:
        ns = float(kv["ns_per_sample"]) / channels
    else:
        ns = float(kv["lv2bench_seconds"]) * 1e9 / samples / channels
    values.setdefault(fields[0], []).append((ns, channels))

def median(name):
    got = values.get(name)
    if not got:
        sys.exit(f"compare.sh: no runs of {name}")
    return statistics.median(ns for ns, _ in got), got[0][1]

def shown(ns):
    return f"{ns:.1f}" if ns >= 10 else f"{ns:.2f}"

rows = [
    ("ours", "Vardane overdrive example (2x oversampling)", "vdhost bench", "guitar", "ours-guitar"),
    ("ours", "Vardane overdrive example (2x oversampling)", "vdhost bench", "silence", "ours-silence"),
    ("ours", "Vardane overdrive example, LV2 bundle", "lv2bench", "silence", "ours-lv2"),
    ("ours-guitar", "ZamTube (zam-plugins, VST 3)", "vdhost bench", "guitar", "zamtube"),
    ("ours-guitar", "ZamAutoSat (zam-plugins, VST 3)", "vdhost bench", "guitar", "zamautosat"),
    ("ours-lv2", f"{calf_name} (calf-plugins, LV2)", "lv2bench", "silence", "calf"),
]
print(f"Machine: {machine}; {date}; build {commit}; median of {repeats} runs of {seconds} s of "
      "audio each, 48000 Hz, blocks of 256, default settings.")
print()
print("| plug-in | timed by | signal | channels | ns per sample per channel "
      "| runs from ... to | real-time factor per channel | ratio to ours |")
print("|---|---|---|---|---:|---:|---:|---:|")
for base, title, tool, signal, name in rows:
    ns, channels = median(name)
    factor = 1e9 / (48000 * ns)
    if base == "ours":
        ratio = "1 (ours)"
    else:
        ours_ns, _ = median(base)
        ratio = f"{ns / ours_ns:.3g}"
    spread = [n for n, _ in values[name]]
    print(f"| {title} | {tool} | {signal} | {channels} | {shown(ns)} "
          f"| {shown(min(spread))} to {shown(max(spread))} | {factor:.0f} | {ratio} |")
print()
print("Ratio to ours: the peer's ns per sample per channel over ours with the same signal and "
      "the same host (Calf's over our LV2 bundle's, both through lv2bench; above 1: the peer "
      "costs more). The real-time factor per channel is 1e9 / (48000 x ns).")
EOF
cat "$out/table.md"
echo "compare.sh: table in $out/table.md, every run in $runs"
