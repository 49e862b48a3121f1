#!/usr/bin/env bash
# Each LV2 factory preset against its .vstpreset twin: the preset's port values, read back from
# the bundle's description by an RDF parser (sordi), go to lv2apply (lilv) as control values;
# vdhost renders the same file through the VST 3 module with the .vstpreset of the same name.
# The two outputs must hold the same sample bits, and the LV2 bundle must hold exactly the
# presets that the .vstpreset folder holds.
#   check_presets.sh LV2APPLY SORDI VDHOST VDSIGNAL VST3_BUNDLE VSTPRESET_DIR LV2_PATH URI WORKDIR
set -euo pipefail
lv2apply=$1
sordi=$2
vdhost=$3
vdsignal=$4
vst3=$5
vstpresets=$6
lv2path=$7
uri=$8
work=$9
rm -rf "$work"
mkdir -p "$work"

# One line per pset:Preset of the bundle that applies to the plug-in: the label, a tab, then
# "-c SYMBOL VALUE" for each of its ports.
# Each file's blank nodes are its own: they are told apart by the file's number.
nts=()
for file in "$lv2path"/vd_overdrive_demo.lv2/*.ttl; do
    nts+=("$work/${#nts[@]}.nt")
    "$sordi" "$file" >"${nts[-1]}"
done
python3 - "$uri" "${nts[@]}" >"$work/presets.txt" <<'PY'
import re, sys
triples = []
pattern = re.compile(r'^(\S+) (\S+) (.*) \.$')
for i, path in enumerate(sys.argv[2:]):
    for line in open(path, encoding="ascii"):
        m = pattern.match(line.rstrip("\n"))
        if m:
            triples.append(tuple(re.sub(r"^_:", f"_:f{i}_", t) for t in m.groups()))
def objects(s, p):
    return [o for (ts, tp, o) in triples if ts == s and tp == p]
def literal(o):
    m = re.match(r'^"((?:[^"\\]|\\.)*)"', o)
    if not m:
        sys.exit(f"not a literal: {o}")
    return m.group(1).replace('\\"', '"').replace("\\\\", "\\")
rdf_type = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"
lv2 = "http://lv2plug.in/ns/lv2core#"
pset = "http://lv2plug.in/ns/ext/presets#"
presets = sorted({s for (s, p, o) in triples if p == rdf_type and o == f"<{pset}Preset>"
                  and f"<{sys.argv[1]}>" in objects(s, f"<{lv2}appliesTo>")})
for s in presets:
    labels = objects(s, "<http://www.w3.org/2000/01/rdf-schema#label>")
    if len(labels) != 1:
        sys.exit(f"{s}: {len(labels)} labels")
    args = []
    for port in objects(s, f"<{lv2}port>"):
        (symbol,) = objects(port, f"<{lv2}symbol>")
        (value,) = objects(port, f"<{pset}value>")
        args += ["-c", literal(symbol), literal(value)]
    print(literal(labels[0]) + "\t" + " ".join(args))
PY

status=0
lv2names=$(cut -f1 "$work/presets.txt" | LC_ALL=C sort)
vstnames=$(cd "$vstpresets" && for f in *.vstpreset; do echo "${f%.vstpreset}"; done | LC_ALL=C sort)
if [ -z "$lv2names" ] || [ "$lv2names" != "$vstnames" ]; then
    echo "the LV2 presets differ from the .vstpreset files:"
    diff <(echo "$vstnames") <(echo "$lv2names") || true
    status=1
fi

rate=48000
"$vdsignal" generate pluck "$work/in.wav" --rate "$rate" --seconds 1 >/dev/null
LV2_PATH="$lv2path" "$lv2apply" -i "$work/in.wav" -o "$work/defaults.wav" "$uri"
while IFS=$'\t' read -r name args; do
    read -r -a lv2args <<<"$args"
    LV2_PATH="$lv2path" "$lv2apply" -i "$work/in.wav" -o "$work/lv2.wav" "${lv2args[@]}" "$uri"
    "$vdhost" render "$vst3" "$work/in.wav" "$work/vst3.wav" --quiet \
        --preset "$vstpresets/$name.vstpreset"
    result=$("$vdsignal" compare "$work/lv2.wav" "$work/vst3.wav")
    if [[ "$result" == "frames=$rate max_abs_diff=0 rms_diff=0 "* ]] &&
        python3 "$(dirname "$0")/same_wav_data.py" "$work/lv2.wav" "$work/vst3.wav"; then
        echo "same bits: \"$name\" ($args): $result"
    else
        echo "DIFFERENT: \"$name\" ($args): $result"
        status=1
    fi
    # A preset that is the defaults would not show that its values arrive.
    defaults=$("$vdsignal" compare "$work/lv2.wav" "$work/defaults.wav")
    if [[ "$defaults" == *" max_abs_diff=0 "* ]]; then
        echo "\"$name\" renders as the defaults do"
        status=1
    fi
done <"$work/presets.txt"
exit "$status"
