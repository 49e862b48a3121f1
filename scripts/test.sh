#!/usr/bin/env bash
# The project's test command: installs what is missing, then builds and runs the whole suite
# with g++ and clang++, again for x86-64-v3 (a CPU with FMA, where any contracted multiply-add
# would change bits), for aarch64 under qemu and for Windows under Wine, builds and checks the
# packages, then runs under the sanitizers, the fuzzers and valgrind, and last through Ardour 7.
# Every build checks the same golden bits. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the suite needs, Ardour 7 for the last check included, in one install (one
# apt-get update); the later scripts then find nothing missing.
bash scripts/setup.sh tests cross package web ardour lilv-utils

echo "== format check"
git ls-files '*.h' '*.cpp' '*.c' | xargs clang-format --dry-run --Werror

workflows=(ci ci-clang)
if grep -qw fma /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo; then
    workflows+=(ci-v3 ci-clang-v3)
else
    echo "== skipping the x86-64-v3 builds: this CPU lacks fma or avx2"
fi
# aarch64 Linux, cross-compiled; CTest runs every test binary under qemu-aarch64 and the golden
# bits must match x86-64's (GCC would contract into FMA there without -ffp-contract=off).
workflows+=(aarch64)

for w in "${workflows[@]}"; do
    echo "== workflow $w"
    cmake --workflow --preset "$w" --fresh
done
# The engine in WebAssembly: node checks the module's bits, headless Chromium the page's (its
# own wasm workflow; the page's checks compare with the ci build's vdhost).
echo "== the web page (scripts/web-check.sh)"
start=$SECONDS
bash scripts/web-check.sh build/ci
echo "== the web page took $((SECONDS - start)) s"
workflows+=(wasm)
# Windows x86-64, cross-built with MinGW-w64; CTest runs every test program under Wine, in a
# fresh Wine prefix and server of its own that the session script stops and removes again.
echo "== workflow windows (tests under Wine)"
bash scripts/wine-session.sh cmake --workflow --preset windows --fresh
workflows+=(windows)

# The packages users install, built from the sources (the package-* presets: the release
# module, the aarch64 and the Windows builds; .deb, RPM, zip and installer) and checked as a
# user gets them: file lists, lintian and rpmlint, the unpacked bundle rendering the build's
# bits, the DLL's imports, and the installer in a fresh Wine prefix.
echo "== packages (scripts/package.sh, then scripts/package-check.sh)"
start=$SECONDS
bash scripts/package.sh
bash scripts/package-check.sh
echo "== packages took $((SECONDS - start)) s"

# Sanitizers, fuzzing and memcheck: the whole suite under AddressSanitizer and UBSan (asan); the
# concurrency, state and real-time tests under ThreadSanitizer (tsan); every fuzz target for
# 60 s from its seeds, all at once (fuzz); valgrind's memcheck on vdhost driving the ci build's
# module. The soak test runs in every native workflow above (label soak).
for w in asan tsan fuzz; do
    echo "== workflow $w"
    start=$SECONDS
    cmake --workflow --preset "$w" --fresh
    echo "== workflow $w took $((SECONDS - start)) s"
done
workflows+=(asan tsan fuzz)
awk '/^[0-9]+\/[0-9]+ Testing: fuzz\./ { t = $3 }
     /stat::number_of_executed_units/ && t != "" { print "==   " t ": " $2 " executions"; t = "" }' \
    build/fuzz/Testing/Temporary/LastTest.log
grep -h '^soak:' build/ci/Testing/Temporary/LastTest.log | sed 's/^/==   ci /' || true
echo "== valgrind memcheck of vdhost (scripts/valgrind.sh)"
start=$SECONDS
bash scripts/valgrind.sh build/ci
echo "== valgrind took $((SECONDS - start)) s"

# A real DAW, after the fast suite: Debian 12's Ardour 7 scans the ci build's module and must
# bounce what vdhost renders (installs Ardour when missing; its own script, so that the suite
# above runs without it).
echo "== Ardour 7 (scripts/ardour-check.sh)"
bash scripts/ardour-check.sh build/ci

echo "== all test workflows passed: ${workflows[*]}, the package checks and the Ardour check"
