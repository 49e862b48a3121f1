#!/usr/bin/env bash
# Runs the command-line host under valgrind's memcheck through full lifecycles of the built
# module: load and entry, factory, both components created, initialized, queried, terminated
# and released, exit and unload (info); and the processor set up, activated, fed a state and
# automation, processed block by block, saved and torn down (render, mono and dual mono).
# Then the CLAP module through our CLAP host's tests, where the build has them. Any memory
# error or leak (definite, indirect or possible) fails the run.
#     bash scripts/valgrind.sh [BUILD_DIR]        (default build/ci, a build without sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}
bundle="$build/vd_overdrive_demo.vst3"
host="$build/bin/vdhost"
signal="$build/bin/vdsignal"
for f in "$bundle" "$host" "$signal"; do
    if [ ! -e "$f" ]; then
        echo "valgrind: $f not found; build $build first" >&2
        exit 1
    fi
done
command -v valgrind >/dev/null || { echo "valgrind: not installed (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/vd-valgrind.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Inputs, made outside valgrind: a mono phrase, stereo noise (one processor per channel), a
# state image (Drive 60, Tone 25, Volume 80) and automation of all three parameters.
"$signal" generate pluck "$work/mono.wav" --seconds 2
"$signal" generate noise "$work/stereo.wav" --seconds 1 --channels 2
printf '\x00\x00\x70\x42\x00\x00\xc8\x41\x00\x00\xa0\x42' >"$work/state.bin"
cat >"$work/automation.txt" <<'EOF'
0    Drive  0
0.5  Drive  100
0.25 Tone   10
1.5  Tone   90
0    Volume 100
1    Volume 40
EOF

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --quiet)

run() {
    echo "valgrind: vdhost $*"
    local status=0
    "${memcheck[@]}" "$host" "$@" >"$work/vdhost.out" || status=$?
    if [ "$status" -eq 99 ]; then
        echo "valgrind: memcheck found errors in: vdhost $*" >&2
        exit 1
    elif [ "$status" -ne 0 ]; then
        echo "valgrind: vdhost exited with $status: vdhost $*" >&2
        exit 1
    fi
}

run info "$bundle"
run render "$bundle" "$work/mono.wav" "$work/out.wav" --set Drive=60 --automation \
    "$work/automation.txt" --block 100 --state-in "$work/state.bin" \
    --state-out "$work/state-out.bin" --quiet
run render "$bundle" "$work/stereo.wav" "$work/out-stereo.wav" --block 1024 --quiet

if [ "$(stat -c %s "$work/state-out.bin")" -ne 12 ]; then
    echo "valgrind: the saved state is not 12 bytes" >&2
    exit 1
fi
# The CLAP module through our CLAP host's tests (every path, about ten seconds), where built.
clap_tests="$build/tests/binding/clap/test_clap_plugin"
clap_note=""
if [ -x "$clap_tests" ]; then
    echo "valgrind: $clap_tests"
    status=0
    "${memcheck[@]}" "$clap_tests" >"$work/clap.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -40 "$work/clap.out" >&2
        echo "valgrind: the CLAP tests failed under memcheck (exit $status)" >&2
        exit 1
    fi
    clap_note=", the CLAP host's tests"
fi
echo "valgrind: memcheck clean (info, render mono with state and automation, render dual mono$clap_note)"
