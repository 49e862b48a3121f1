#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only what is missing:
# `setup.sh` for the main job, `setup.sh tests cross` for the whole test suite,
# `setup.sh cross package` for the packages (scripts/package.sh).
# Runs apt-get update at most once. Needs root (or sudo) only when something is missing.
# `setup.sh --check GROUPS...` installs nothing: it prints one line naming what is missing and
# exits 1, or exits 0 when everything is there.
set -euo pipefail

check_only=0
if [ "${1:-}" = "--check" ]; then
    check_only=1
    shift
fi

# What the main job needs: the module (built with clang, as shipped), the LV2 bundle (the LV2
# headers), the command-line host (libsndfile reads and writes the audio files) and the demo
# renders; g++ for the other builds.
packages=(cmake ninja-build clang g++ gcc binutils python3 libsndfile1-dev lv2-dev)
# Arguments name groups to add, or further packages (e.g. "ardour").
args=()
for a in "$@"; do
    case "$a" in
    tests)
        # GoogleTest, the format check, the benchmarks' library, and gnuplot
        # for the README's pictures (scripts/pictures.sh).
        packages+=(clang-format libgtest-dev libbenchmark-dev gnuplot-nox)
        # The sanitizer and fuzz builds: clang's runtimes with libFuzzer (g++'s sanitizer
        # runtimes come with g++), and valgrind for the memcheck run of the host.
        packages+=(libclang-rt-14-dev valgrind)
        # The LV2 bundle's checks: lv2info and lv2apply (lilv), sord_validate and sordi.
        packages+=(lilv-utils sordi)
        # The CLAP module's check by a real host's scanner: Qtractor's qtractor_plugin_scan.
        packages+=(qtractor)
        ;;
    cross)
        # aarch64 Linux: cross compiler and binutils, the user-mode emulator for the tests,
        # and the GoogleTest sources that the cross builds compile for their target.
        packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest)
        # Windows x86-64: MinGW-w64 with the posix thread model (std::thread), its binutils
        # (objdump reads the DLL's export and import tables) and Wine to run the tests.
        packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
        ;;
    package)
        # The Debian packages: dpkg-shlibdeps (their Depends), lintian (their check), man for
        # reading the manual pages and unzip for the Windows archive in the package check.
        packages+=(dpkg-dev lintian man-db unzip)
        ;;
    *)
        args+=("$a")
        ;;
    esac
done

missing=()
for p in "${packages[@]}" "${args[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ "$check_only" -eq 1 ]; then
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "setup: missing ${missing[*]}"
        exit 1
    fi
    exit 0
fi

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
