#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only what is missing:
# `setup.sh` for the main job, `setup.sh tests cross` for the whole test suite,
# `setup.sh cross package` for the packages (scripts/package.sh), `setup.sh web` for the web page
# (scripts/web.sh) and its checks.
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
# headers), the command-line tools (libsndfile reads and writes the audio files, CLI11 parses
# their command lines, nlohmann's JSON writes moduleinfo.json) and the demo renders, vdlive
# (JACK's client library and headers); g++ for the other builds.
packages=(cmake ninja-build clang g++ gcc binutils python3 libsndfile1-dev libcli11-dev
    nlohmann-json3-dev lv2-dev libjack-jackd2-dev)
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
        # vdlive's checks: a JACK server of their own (jackd2's jackd, dummy driver) and tmux
        # for the terminal interface.
        packages+=(jackd2 tmux)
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
        # The RPMs: rpmbuild for CPack's RPM generator, rpmlint, and rpm2cpio with cpio to
        # unpack them. The Windows installer: NSIS's makensis.
        packages+=(rpm rpm2cpio rpmlint cpio nsis)
        ;;
    web)
        # The WebAssembly module: wasm-ld, and the C and C++ library headers for wasm32 (the
        # module links none of their code); Chromium for the page's checks, run headless.
        packages+=(lld-14 wasi-libc libc++-14-dev-wasm32 chromium)
        # node runs the module's checks and drives Chromium. Machines that have a node of their
        # own keep it (Debian's nodejs would conflict with it); others get Debian's.
        if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
            packages+=(nodejs npm)
        fi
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
