#!/usr/bin/env bash
# Checks the packages that scripts/package.sh made in out/packages/ (run that first), as a user
# would get them:
#   - each .deb: its control fields, its exact file list (with whatever the build installs as
#     factory presets or LV2 bundle), and Debian's lintian with no errors (its warnings shown);
#   - the amd64 pair unpacked into a throwaway root (dpkg-deb -x): the packaged vdhost renders
#     a signal through the packaged bundle to the same bits as the build's vdhost through the
#     build's bundle (and as the ci-clang build's, when it is there), the packaged
#     moduleinfo.json is the one the packaged module answers, and both manual pages read
#     without warnings;
#   - the arm64 package unpacked likewise: its module, loaded under qemu-aarch64, answers the
#     same moduleinfo.json;
#   - the Windows zip: its exact file list, the DLL's export and import tables (DllMain and
#     GetPluginFactory; KERNEL32.dll and msvcrt.dll only), and its moduleinfo.json, written under
#     Wine from the DLL's factory, equal to the Linux one.
# Exits non-zero on the first failed check.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "package-check: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(vardane_overdrive VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
pkgs=out/packages
deb_amd64=$pkgs/vd-overdrive_${version}_amd64.deb
deb_tools=$pkgs/vd-overdrive-tools_${version}_amd64.deb
deb_arm64=$pkgs/vd-overdrive_${version}_arm64.deb
zip_win=$pkgs/vd-overdrive-${version}-windows-x64.zip
for f in "$deb_amd64" "$deb_tools" "$deb_arm64" "$zip_win"; do
    [ -f "$f" ] || fail "$f is missing: run bash scripts/package.sh first"
done
for d in package-deb package-deb-arm64 package-windows; do
    [ -f "build/$d/CMakeCache.txt" ] || fail "build/$d is missing: run bash scripts/package.sh first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bundle=vd_overdrive_demo.vst3
presets_dir="share/vst3/presets/Quintare/Vardane overdrive example"

# The files (not folders) a .deb holds, one absolute path a line, sorted.
deb_files() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort
}

# What the build's install rules put in the package for the components that other parts of the
# build may add (the factory presets, an LV2 bundle): installed from the build into a scratch
# prefix, then named as under /usr.
component_files() { # build component prefix
    local dest="$work/component-$2-$(basename "$1")"
    rm -rf "$dest"
    cmake --install "$1" --component "$2" --prefix "$dest" >/dev/null
    if [ -d "$dest" ]; then
        (cd "$dest" && find . -type f | sed "s|^\\.|$3|")
    fi
}

expect_files() { # what, actual-file, expected lines on stdin
    LC_ALL=C sort >"$work/expected"
    if ! diff -u "$work/expected" "$2" >"$work/diff"; then
        cat "$work/diff" >&2
        fail "$1: the file list differs from the expected one (- expected, + packaged)"
    fi
}

field() { dpkg-deb -f "$1" "$2"; }

check_plugin_deb() { # deb arch arch-folder build
    local deb=$1 arch=$2 folder=$3 build=$4
    [ "$(field "$deb" Package)" = vd-overdrive ] || fail "$deb: Package is not vd-overdrive"
    [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is not $arch"
    [ "$(field "$deb" Section)" = sound ] || fail "$deb: Section is not sound"
    [[ "$(field "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
        fail "$deb: Maintainer is not \"Name <address>\""
    # The module needs the C library alone: one dependency, libc6 with a version.
    local depends
    depends=$(field "$deb" Depends)
    [[ "$depends" =~ ^libc6\ \(\>=\ [0-9][0-9.]*\)$ ]] ||
        fail "$deb: Depends is \"$depends\", not libc6 alone"
    deb_files "$deb" >"$work/files"
    {
        printf '%s\n' \
            "/usr/lib/vst3/$bundle/Contents/$folder/vd_overdrive_demo.so" \
            "/usr/lib/vst3/$bundle/Contents/Resources/moduleinfo.json" \
            /usr/share/doc/vd-overdrive/README.md \
            /usr/share/doc/vd-overdrive/copyright \
            /usr/share/doc/vd-overdrive/changelog.gz
        component_files "$build" presets /usr
        component_files "$build" lv2 /usr
    } | expect_files "$deb" "$work/files"
    echo "-- $deb: fields, Depends: $depends, $(wc -l <"$work/files") files"
}

echo "== package-check: the Debian packages"
check_plugin_deb "$deb_amd64" amd64 x86_64-linux build/package-deb
check_plugin_deb "$deb_arm64" arm64 aarch64-linux build/package-deb-arm64

[ "$(field "$deb_tools" Package)" = vd-overdrive-tools ] || fail "$deb_tools: wrong Package"
[ "$(field "$deb_tools" Architecture)" = amd64 ] || fail "$deb_tools: Architecture is not amd64"
tools_depends=$(field "$deb_tools" Depends)
for lib in libc6 libsndfile1; do
    [[ ", $tools_depends," == *", $lib ("* ]] || fail "$deb_tools: Depends \"$tools_depends\" lacks $lib"
done
# vdlive's JACK client library, whichever package provides it.
[[ "$tools_depends" == *"libjack-jackd2-0 ("* ]] || fail "$deb_tools: Depends \"$tools_depends\" lacks libjack"
deb_files "$deb_tools" >"$work/files"
printf '%s\n' /usr/bin/vdhost /usr/bin/vdlive /usr/bin/vdpreset /usr/bin/vdsignal \
    /usr/share/man/man1/vdhost.1.gz /usr/share/man/man1/vdlive.1.gz \
    /usr/share/man/man1/vdpreset.1.gz /usr/share/man/man1/vdsignal.1.gz \
    /usr/share/doc/vd-overdrive-tools/copyright /usr/share/doc/vd-overdrive-tools/changelog.gz |
    expect_files "$deb_tools" "$work/files"
echo "-- $deb_tools: Depends: $tools_depends"

# lintian: no errors; what else it says is printed (the closing notes say why each stays).
if ! lintian --fail-on error --display-info "$deb_amd64" "$deb_tools" "$deb_arm64" \
    >"$work/lintian" 2>"$work/lintian.err"; then
    cat "$work/lintian" "$work/lintian.err" >&2
    fail "lintian reports errors"
fi
echo "-- lintian: no errors; its other tags:"
sed 's/^/     /' "$work/lintian"

echo "== package-check: the amd64 packages unpacked into a throwaway root"
root=$work/root
dpkg-deb -x "$deb_amd64" "$root"
dpkg-deb -x "$deb_tools" "$root"
signal=$work/pluck.wav
build/package-deb/bin/vdsignal generate pluck "$signal" --seconds 3 --rate 44100
settings=(--set Drive=70 --set Tone=35 --set Volume=80 --block 100 --quiet)
"$root/usr/bin/vdhost" render "$root/usr/lib/vst3/$bundle" "$signal" "$work/packaged.wav" "${settings[@]}"
build/package-deb/bin/vdhost render "build/package-deb/$bundle" "$signal" "$work/built.wav" "${settings[@]}"
cmp "$work/packaged.wav" "$work/built.wav" ||
    fail "the packaged bundle renders other bits than the build's bundle"
echo "-- the packaged vdhost and bundle render the build's bits ($(wc -c <"$work/built.wav") bytes)"
# The test command's clang++ build (unstripped, tested against the golden data) gives them too.
if [ -x build/ci-clang/bin/vdhost ] && [ -d "build/ci-clang/$bundle" ]; then
    build/ci-clang/bin/vdhost render "build/ci-clang/$bundle" "$signal" "$work/tested.wav" "${settings[@]}"
    cmp "$work/packaged.wav" "$work/tested.wav" ||
        fail "the packaged bundle renders other bits than the ci-clang build's bundle"
    echo "-- and the ci-clang build's bundle renders the same bits"
fi

linux_info="build/package-deb/$bundle/Contents/Resources/moduleinfo.json"
"$root/usr/bin/vdhost" moduleinfo "$root/usr/lib/vst3/$bundle" -o "$work/answered.json"
cmp "$work/answered.json" "$root/usr/lib/vst3/$bundle/Contents/Resources/moduleinfo.json" ||
    fail "the packaged moduleinfo.json is not what the packaged module answers"
cmp "$linux_info" "$work/answered.json" || fail "the packaged moduleinfo.json differs from the build's"
[ "$(grep -c '"Vendor": "Quintare"' "$work/answered.json")" -eq 3 ] ||
    fail "moduleinfo.json does not name Quintare as the factory's and both classes' vendor"

for page in vdhost vdsignal vdpreset vdlive; do
    text=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
    [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man $page warns"; }
    grep -q "^NAME" <<<"$text" && grep -q "$page - " <<<"$text" || fail "man $page has no NAME line"
done
echo "-- moduleinfo.json as the module answers; man vdhost, vdsignal, vdpreset and vdlive read cleanly"
# The packaged vdpreset reads every packaged factory preset as a preset of this plug-in.
mapfile -t packaged_presets < <(find "$root/usr/share/vst3/presets" -name '*.vstpreset' | sort)
[ "${#packaged_presets[@]}" -gt 0 ] || fail "no factory presets in the package"
for preset in "${packaged_presets[@]}"; do
    "$root/usr/bin/vdpreset" info "$preset" >"$work/preset-info" ||
        fail "the packaged vdpreset refuses $(basename "$preset")"
    grep -q "Drive" "$work/preset-info" || fail "vdpreset info gives no values for $(basename "$preset")"
done
echo "-- the packaged vdpreset reads the ${#packaged_presets[@]} packaged factory presets"

echo "== package-check: the arm64 package unpacked, its module loaded under qemu-aarch64"
root64=$work/root64
dpkg-deb -x "$deb_arm64" "$root64"
qemu-aarch64 -L /usr/aarch64-linux-gnu build/package-deb-arm64/bin/vdmoduleinfo \
    "$root64/usr/lib/vst3/$bundle" "$work/answered64.json"
cmp "$work/answered64.json" "$linux_info" || fail "the arm64 module answers another moduleinfo.json"
cmp "$root64/usr/lib/vst3/$bundle/Contents/Resources/moduleinfo.json" "$linux_info" ||
    fail "the arm64 package's moduleinfo.json differs from the amd64 one"
echo "-- the arm64 module answers the same moduleinfo.json"

echo "== package-check: the Windows zip"
top=vd-overdrive-${version}-windows-x64
unzip -Z1 "$zip_win" | grep -v '/$' | LC_ALL=C sort >"$work/files"
{
    printf '%s\n' \
        "$top/$bundle/Contents/x86_64-win/vd_overdrive_demo.vst3" \
        "$top/$bundle/Contents/Resources/moduleinfo.json" \
        "$top/INSTALL.txt" "$top/LICENSE.txt"
    component_files build/package-windows presets "$top"
} | expect_files "$zip_win" "$work/files"
unzip -q "$zip_win" -d "$work/zip"
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump \
    "-DMODULE=$work/zip/$top/$bundle/Contents/x86_64-win/vd_overdrive_demo.vst3" \
    -DNAME=vd_overdrive_demo.vst3 "-DEXPORTS=DllMain;GetPluginFactory" \
    "-DIMPORTS=KERNEL32.dll;msvcrt.dll" -P tests/windows/check_pe_tables.cmake
cmp "$work/zip/$top/$bundle/Contents/Resources/moduleinfo.json" "$linux_info" ||
    fail "the Windows bundle's moduleinfo.json differs from the Linux one"
for txt in INSTALL.txt LICENSE.txt; do
    if tr -d '\r' <"$work/zip/$top/$txt" | cmp -s - "$work/zip/$top/$txt" ||
        grep -q $'[^\r]$' "$work/zip/$top/$txt"; then
        fail "$txt in the zip does not have Windows line ends"
    fi
done
echo "-- $zip_win: $(wc -l <"$work/files") files, the DLL's tables, moduleinfo.json equal to the Linux one"

echo "== package-check: all packages passed"
