#!/usr/bin/env bash
# Builds every package users install into out/packages/, from the sources as they stand:
#   vd-overdrive_<version>_amd64.deb        the plug-in, from the release build (clang++)
#   vd-overdrive-tools_<version>_amd64.deb  vdhost, vdpreset and vdsignal with their manual
#                                           pages, from the same build
#   vd-overdrive-<version>-1.x86_64.rpm     the plug-in as an RPM, from the release build
#   vd-overdrive_<version>_arm64.deb        the plug-in, from the aarch64 cross build
#   vd-overdrive-<version>-1.aarch64.rpm    the plug-in as an RPM, from the cross build
#   vd-overdrive-<version>-windows-x64.zip  the plug-in for Windows, from the MinGW-w64 build
#   vd-overdrive-<version>-windows-x64-setup.exe  its installer, from the same build (NSIS's
#                                           makensis; packaging/windows/installer.nsi)
# Each comes from its package-* workflow preset (build/package-deb, build/package-deb-arm64,
# build/package-windows; configure, build, cpack); the RPMs from the package-rpm* package
# presets of the two Linux builds (CPack's RPM generator, with Debian's rpmbuild). Installs
# what is missing first (apt-get, as root or with sudo), or says in one line what is missing. Every package is made in a
# fresh folder next to out/packages/, which replaces out/packages/ only when all of them are
# made: a failed step exits non-zero and leaves out/packages/ as it was.
# scripts/package-check.sh checks the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in dpkg-query apt-get; do
    if ! command -v "$tool" >/dev/null; then
        echo "package: $tool not found: the packages are built on Debian (12) only" >&2
        exit 1
    fi
done
if ! missing=$(bash scripts/setup.sh --check cross package); then
    if ! bash scripts/setup.sh cross package; then
        echo "package: ${missing#setup: }; install them with: sudo bash scripts/setup.sh cross package" >&2
        exit 1
    fi
fi

# One time for every time stamp the tools write: the newest changelog entry's. The MinGW strip
# would otherwise stamp each stripped DLL with the current time, and the zip's and the
# installer's copies of the module would differ in their PE headers.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s)
    export SOURCE_DATE_EPOCH
fi

mkdir -p out
stage=$(mktemp -d out/.packages.XXXXXX)
chmod 755 "$stage" # mktemp makes it private; the packages are for everyone to read
# rpmbuild keeps a database in $HOME/.rpmdb (Debian's rpm): the RPMs are made with a
# throwaway home instead.
rpm_home=$(mktemp -d)
cleanup() { rm -rf "$stage" "$rpm_home"; }
trap cleanup EXIT

# The package folder of a build holds only what this run makes.
fresh_packages() { rm -rf "build/$1/packages"; }

# CPack's Debian generator gives a package a postinst and a postrm that run ldconfig whenever it
# holds a shared object one folder below /usr/lib, as the CLAP module in /usr/lib/clap is. That
# folder is no library path: the calls do nothing but cost every install a cache rebuild, and
# lintian warns of them (maintscript-calls-ldconfig). This takes the two scripts out again when
# ldconfig is all they run, and builds the package anew from the same files.
drop_ldconfig_scripts() { # deb
    local tree
    tree=$(mktemp -d)
    dpkg-deb -R "$1" "$tree/root"
    local dropped=0
    for script in postinst postrm; do
        local f=$tree/root/DEBIAN/$script
        [ -f "$f" ] || continue
        if ! grep -v -E '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|)$' "$f" |
            grep -q .; then
            rm "$f"
            dropped=1
        fi
    done
    if [ "$dropped" -eq 1 ]; then
        dpkg-deb --root-owner-group -Zgzip --build "$tree/root" "$1" >/dev/null
        echo "-- $(basename "$1"): without CPack's ldconfig calls"
    fi
    rm -rf "$tree"
}

echo "== package: Debian packages for amd64 (release build, clang++)"
fresh_packages package-deb
cmake --workflow --preset package-deb --fresh
for deb in build/package-deb/packages/*.deb; do
    drop_ldconfig_scripts "$deb"
done
HOME=$rpm_home cpack --preset package-rpm
cp build/package-deb/packages/*.deb build/package-deb/packages/*.rpm "$stage/"

# The arm64 package: dpkg-shlibdeps reads the cross libraries' dependency data (for libc
# "libc6:arm64", the name on a machine of another architecture; inside an arm64 package the
# dependency is plain libc6), and cpack gets the result, as it cannot run dpkg-shlibdeps itself
# on code for another architecture.
echo "== package: Debian package for arm64 (aarch64 cross build)"
fresh_packages package-deb-arm64
cmake --preset package-deb-arm64 --fresh
cmake --build --preset package-deb-arm64
module=build/package-deb-arm64/vd_overdrive_demo.vst3/Contents/aarch64-linux/vd_overdrive_demo.so
shlibs=$(mktemp -d)
mkdir "$shlibs/debian"
touch "$shlibs/debian/control"
abs_modules=("$PWD/$module")
# The CLAP module, where the build has one, goes into the same package.
if ninja -C build/package-deb-arm64 -t targets all | grep -q '^vd_overdrive_demo_clap:'; then
    abs_modules+=("$PWD/build/package-deb-arm64/vd_overdrive_demo.clap")
fi
depends=$(cd "$shlibs" && dpkg-shlibdeps -O -l/usr/aarch64-linux-gnu/lib "${abs_modules[@]}" 2>err |
    sed -n 's/^shlibs:Depends=//p' | sed 's/:arm64//g') || true
if [ -z "$depends" ]; then
    echo "package: dpkg-shlibdeps found no dependencies for $module: $(tr '\n' ' ' <"$shlibs/err")" >&2
    rm -rf "$shlibs"
    exit 1
fi
rm -rf "$shlibs"
echo "-- arm64 Depends: $depends"
cpack --preset package-deb-arm64 -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends"
for deb in build/package-deb-arm64/packages/*.deb; do
    drop_ldconfig_scripts "$deb"
done
HOME=$rpm_home cpack --preset package-rpm-arm64
cp build/package-deb-arm64/packages/*.deb build/package-deb-arm64/packages/*.rpm "$stage/"

# The Windows build writes the bundle's moduleinfo.json from the DLL's factory under Wine (in a
# Wine session of its own, scripts/wine-step.sh).
echo "== package: Windows zip and installer (MinGW-w64 build)"
fresh_packages package-windows
cmake --workflow --preset package-windows --fresh
cmake --build --preset package-windows --target vd_windows_installer
cp build/package-windows/packages/*.zip build/package-windows/packages/*-setup.exe "$stage/"

rm -rf out/packages.old
if [ -d out/packages ]; then
    mv out/packages out/packages.old
fi
mv "$stage" out/packages
rm -rf out/packages.old "$rpm_home"
trap - EXIT
echo "== package: made in out/packages/:"
ls -l out/packages/
