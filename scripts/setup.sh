#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only what is missing.
# Runs apt-get update at most once. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ gcc clang libgtest-dev libbenchmark-dev clang-format binutils python3)
# aarch64 Linux: cross compiler and binutils, user-mode emulator for the tests, and the
# GoogleTest sources that the cross build compiles for the target.
packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest)
# Windows x86-64: the MinGW-w64 cross compiler with the posix thread model (std::thread), its
# binutils (objdump reads the DLL's export and import tables) and Wine to run the tests.
packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)

missing=()
for p in "${packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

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
