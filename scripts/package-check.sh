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
#   - each RPM: its header, its Requires (the C library alone, as rpmbuild read it from the ELF
#     files), its exact file list with the README as %doc and the licence as %license, and
#     rpmlint with no errors; unpacked with rpm2cpio and cpio, the x86_64 bundle renders the
#     build's bits, the aarch64 module answers the same moduleinfo.json, and the plug-in files
#     are the Debian packages' own;
#   - the Windows zip: its exact file list, the DLL's export and import tables (DllMain and
#     GetPluginFactory; KERNEL32.dll and msvcrt.dll only), and its moduleinfo.json, written under
#     Wine from the DLL's factory, equal to the Linux one;
#   - the Windows installer, in a fresh Wine prefix (scripts/wine-session.sh): its version
#     information; a silent install over an older version's files puts exactly the expected
#     files where they belong (bundle in Common Files\VST3, CLAP module in Common Files\CLAP
#     when the build has one, presets in Documents\VST3 Presets), byte for byte the zip's; the
#     Uninstall key's fields; the installed module, loaded by vdrender.exe, renders the Linux
#     build's bits; the same version again installs in place; the silent uninstall leaves the
#     user's own preset and nothing else; a read-only file or a file in place of a folder stops
#     it with exit code 2 and nothing written; with Documents moved, the presets follow.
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
rpm_x86_64=$pkgs/vd-overdrive-${version}-1.x86_64.rpm
rpm_aarch64=$pkgs/vd-overdrive-${version}-1.aarch64.rpm
zip_win=$pkgs/vd-overdrive-${version}-windows-x64.zip
exe_win=$pkgs/vd-overdrive-${version}-windows-x64-setup.exe
for f in "$deb_amd64" "$deb_tools" "$deb_arm64" "$rpm_x86_64" "$rpm_aarch64" "$zip_win" "$exe_win"; do
    [ -f "$f" ] || fail "$f is missing: run bash scripts/package.sh first"
done
for d in package-deb package-deb-arm64 package-windows; do
    [ -f "build/$d/CMakeCache.txt" ] || fail "build/$d is missing: run bash scripts/package.sh first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bundle=vd_overdrive_demo.vst3
clap=vd_overdrive_demo.clap
# The time stamp scripts/package.sh gave the tools, so that a DLL stripped here is the
# packaged one byte for byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s)
    export SOURCE_DATE_EPOCH
fi

# Whether a build has the CLAP module: its target vd_overdrive_demo_clap, as the build's
# Ninja files list it (a file left from an earlier configuration does not count).
has_clap() { # build
    ninja -C "$1" -t targets all 2>/dev/null | grep -q '^vd_overdrive_demo_clap:'
}

# The CLAP module, where the build has one: the package holds it at `path`, byte for byte the
# build's install of it, stripped.
check_clap() { # unpacked-file build what
    has_clap "$2" || return 0
    [ -f "$1" ] || fail "$3 holds no $clap, though the build has one"
    local dest="$work/clap-stripped-$(basename "$2")"
    rm -rf "$dest"
    cmake --install "$2" --component clap --prefix "$dest" --strip >/dev/null
    local built
    built=$(find "$dest" -type f -name "$clap")
    [ -n "$built" ] || fail "$2 installs no $clap (component clap)"
    cmp "$1" "$built" || fail "the CLAP module in $3 differs from the build's"
    echo "-- $3: the CLAP module is the build's, byte for byte"
}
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
        component_files "$build" clap /usr
    } | expect_files "$deb" "$work/files"
    echo "-- $deb: fields, Depends: $depends, $(wc -l <"$work/files") files"
}

# ---------------------------------------------------------------------------------------------
# The Windows installer under Wine. Runs inside a Wine session of its own (the main run calls
# `scripts/wine-session.sh bash scripts/package-check.sh --installer-in-wine`: a fresh prefix,
# removed afterwards), as an administrator would run it: silently, /S.
# ---------------------------------------------------------------------------------------------
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vd-overdrive'
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'

# Every file below drive_c but Wine's own folders and the temporary ones, sorted.
drive_files() {
    (cd "$WINEPREFIX/drive_c" && find . -type f ! -path './windows/*' ! -path './users/*/Temp/*' \
        ! -path './users/*/AppData/*' ! -path './ProgramData/*' | LC_ALL=C sort)
}

# The installer, silently; its exit status is the result.
run_installer() {
    local status=0
    timeout 300 wine "$installer" /S </dev/null >/dev/null 2>&1 || status=$?
    echo "$status"
}

# The registered quiet uninstall command, as deployment tools run it. The uninstaller copies
# itself to the temporary folder and runs from there, so the command returns at once: the
# check waits (up to 5 minutes) for the registration to go.
run_uninstaller() {
    local quiet exe
    quiet=$(wine reg query "$uninstall_key" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
    [[ "$quiet" =~ ^\"([^\"]+)\"\ /S$ ]] || fail "QuietUninstallString is \"$quiet\", not \"...\" /S"
    exe=${BASH_REMATCH[1]}
    timeout 300 wine "$exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller did not start"
    local i
    for i in $(seq 300); do
        if ! wine reg query "$uninstall_key" >/dev/null 2>&1 &&
            [ ! -e "$(winepath -u "$exe" 2>/dev/null)" ]; then
            sleep 2 # its last file operations
            return 0
        fi
        sleep 1
    done
    fail "the uninstaller did not finish within 5 minutes"
}

reg_value() { # name
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# The version resource of a PE file: VS_FIXEDFILEINFO's file and product versions and the
# strings the installer sets, read from the file's bytes.
check_version_info() { # file what
    python3 - "$1" "$version" <<'PY' || fail "$2: its version information is not the package's"
import re, struct, sys
data = open(sys.argv[1], "rb").read()
want = tuple(int(x) for x in sys.argv[2].split("."))
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no VS_FIXEDFILEINFO")
ms, ls, pms, pls = struct.unpack("<4I", data[at + 8:at + 24])
for got in ((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)):
    if got != want:
        sys.exit("version %s, not %s" % (got, want))
for key, value in (("ProductName", "Vardane overdrive example"), ("CompanyName", "Quintare"),
                   ("FileVersion", sys.argv[2]), ("ProductVersion", sys.argv[2])):
    pattern = re.escape(key.encode("utf-16-le")) + b"\0\0(?:\0\0)?" + re.escape(value.encode("utf-16-le")) + b"\0\0"
    if not re.search(pattern, data):
        sys.exit("no %s \"%s\"" % (key, value))
PY
}

installer_checks() {
    local c=$WINEPREFIX/drive_c
    local common="Program Files/Common Files"
    local instdir="Program Files/Quintare/Vardane overdrive example"
    local docs="users/$(whoami)/Documents"
    local preset_sub="VST3 Presets/Quintare/Vardane overdrive example"
    local top=vd-overdrive-${version}-windows-x64
    local module_rel="$common/VST3/$bundle/Contents/x86_64-win/vd_overdrive_demo.vst3"
    # Wine links the prefix's Documents to the Unix home folder: a folder of the prefix takes
    # its place, so that the check writes nothing outside the prefix.
    if [ -L "$c/$docs" ]; then
        rm "$c/$docs"
        mkdir "$c/$docs"
    fi
    installer=$work/setup.exe
    cp "$exe_win" "$installer"
    unzip -q "$zip_win" -d "$work/zip"
    check_version_info "$installer" "$(basename "$exe_win")"

    # What the installer puts where, relative to drive_c, with the file it must equal: the zip's
    # (the same stripped install of the build) and, with a CLAP module, the stripped build's.
    : >"$work/expected-map"
    (cd "$work/zip/$top" && find "$bundle" -type f) | while IFS= read -r f; do
        printf '%s\t%s\n' "$common/VST3/$f" "$work/zip/$top/$f"
    done >>"$work/expected-map"
    (cd "$work/zip/$top/VST3 Presets" && find . -type f | sed 's|^\./||') | while IFS= read -r f; do
        printf '%s\t%s\n' "$docs/VST3 Presets/$f" "$work/zip/$top/VST3 Presets/$f"
    done >>"$work/expected-map"
    printf '%s\t%s\n' "$instdir/LICENSE.txt" "$work/zip/$top/LICENSE.txt" >>"$work/expected-map"
    if has_clap build/package-windows; then
        printf '%s\t%s\n' "$common/CLAP/$clap" "$work/zip/$top/$clap" >>"$work/expected-map"
    fi
    grep -q '\.vstpreset' "$work/expected-map" || fail "the zip holds no factory presets to compare"

    # An older version's files in place, as a hand-installed zip leaves them: replaced in place.
    drive_files >"$work/before-clean"
    mkdir -p "$c/$(dirname "$module_rel")" "$c/$common/VST3/$bundle/Contents/Resources"
    echo "an older module" >"$c/$module_rel"
    echo "{}" >"$c/$common/VST3/$bundle/Contents/Resources/moduleinfo.json"

    local status
    status=$(run_installer)
    [ "$status" = 0 ] || fail "the silent install exited with $status"
    check_installed "$c" "$docs"
    echo "-- silent install over an older version's files: $(wc -l <"$work/expected-map") files where they belong, byte-identical to the build's, the older ones replaced"

    check_registration
    check_version_info "$c/$instdir/uninstall.exe" "the uninstaller"
    echo "-- the Uninstall key: DisplayName, Publisher, DisplayVersion $version, EstimatedSize $(($(reg_value EstimatedSize))) KiB, UninstallString, QuietUninstallString; version information on installer and uninstaller"

    # The installed module under Wine renders the Linux build's bits.
    timeout 300 wine build/package-windows/bin/vdrender.exe "$c/$common/VST3/$bundle" \
        "$work/in.f32" "$work/win.f32" --rate 44100 --block 100 \
        --set Drive=70 --set Tone=35 --set Volume=80 </dev/null >/dev/null 2>"$work/vdrender.err" ||
        { cat "$work/vdrender.err" >&2; fail "vdrender.exe could not render through the installed module"; }
    cmp "$work/win.f32" "$work/linux.f32" ||
        fail "the installed Windows module renders other bits than the Linux build"
    echo "-- the installed module, loaded by vdrender.exe under Wine, renders the Linux build's bits ($(wc -c <"$work/win.f32") bytes)"

    # The same version again: the same files, in place.
    status=$(run_installer)
    [ "$status" = 0 ] || fail "installing the same version again exited with $status"
    check_installed "$c" "$docs"
    check_registration
    echo "-- installing the same version again: the same files and registration"

    # Over an older registered version whose files differ: replaced in place, registered anew.
    wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 1.2.0.0 /f </dev/null >/dev/null 2>&1
    echo "an older module" >"$c/$module_rel"
    local a_preset
    a_preset=$(grep -m1 '\.vstpreset' "$work/expected-map" | cut -f1)
    echo "an older preset" >"$c/$a_preset"
    status=$(run_installer)
    [ "$status" = 0 ] || fail "installing over an older registered version exited with $status"
    check_installed "$c" "$docs"
    check_registration
    echo "-- installing over an older registered version: its files replaced in place, DisplayVersion $version"

    # A preset the user saved beside the factory presets survives the silent uninstall; all
    # else the installer wrote goes.
    local mine="$c/$docs/$preset_sub/My own.vstpreset"
    cp "$c/$docs/$preset_sub/Lead.vstpreset" "$mine"
    run_uninstaller
    [ -f "$mine" ] || fail "the uninstaller removed the user's own preset"
    rm -f "$mine"
    drive_files >"$work/after"
    diff -u "$work/before-clean" "$work/after" >&2 || fail "the uninstall left other files than the user's preset (- before the install, + after the uninstall)"
    [ ! -e "$c/$common/VST3/$bundle" ] || fail "the uninstall left the bundle folder"
    [ ! -e "$c/$instdir" ] || fail "the uninstall left $instdir"
    echo "-- silent uninstall: the user's preset stays, the rest is gone, the Uninstall key too"

    # A read-only file in the way: nothing is written, nothing registered.
    mkdir -p "$c/$(dirname "$module_rel")"
    echo "an older module" >"$c/$module_rel"
    wine cmd /c attrib +r "$(winepath -w "$c/$module_rel")" </dev/null >/dev/null 2>&1
    drive_files >"$work/before-ro"
    status=$(run_installer)
    [ "$status" = 2 ] || fail "the install over a read-only module exited with $status, not 2"
    drive_files >"$work/after-ro"
    diff -u "$work/before-ro" "$work/after-ro" >&2 || fail "the refused install changed files (above)"
    [ "$(cat "$c/$module_rel")" = "an older module" ] || fail "the refused install wrote over the read-only module"
    ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the refused install registered itself"
    [ ! -e "$c/$docs/VST3 Presets" ] || fail "the refused install left folders in Documents"
    wine cmd /c attrib -r "$(winepath -w "$c/$module_rel")" </dev/null >/dev/null 2>&1
    rm -rf "$c/$common/VST3/$bundle"
    # A file where a folder must go: likewise.
    mkdir -p "$c/$docs/VST3 Presets"
    echo "not a folder" >"$c/$docs/VST3 Presets/Quintare"
    drive_files >"$work/before-block"
    status=$(run_installer)
    [ "$status" = 2 ] || fail "the install with a file in place of a folder exited with $status, not 2"
    drive_files >"$work/after-block"
    diff -u "$work/before-block" "$work/after-block" >&2 || fail "the refused install changed files (above)"
    [ ! -e "$c/$common/VST3/$bundle" ] || fail "the refused install left the bundle folder"
    rm -rf "$c/$docs/VST3 Presets"
    echo "-- a read-only module, a file in place of a folder: exit code 2, nothing written or registered"

    # Documents moved elsewhere (as OneDrive does) after an install: installing again puts the
    # presets into the shell's new folder and takes the earlier ones out of the old one.
    status=$(run_installer)
    [ "$status" = 0 ] || fail "the install before moving Documents exited with $status"
    check_installed "$c" "$docs"
    local moved="Moved/Documents of $(whoami)"
    mkdir -p "$c/$moved"
    wine reg add "$shell_folders\\User Shell Folders" /v Personal /t REG_EXPAND_SZ \
        /d "$(winepath -w "$c/$moved")" /f </dev/null >/dev/null 2>&1
    wine reg add "$shell_folders\\Shell Folders" /v Personal /t REG_SZ \
        /d "$(winepath -w "$c/$moved")" /f </dev/null >/dev/null 2>&1
    status=$(run_installer)
    [ "$status" = 0 ] || fail "the install with a moved Documents folder exited with $status"
    check_installed "$c" "$moved"
    [ -z "$(find "$c/$docs" -type f)" ] || fail "with Documents moved, presets stayed in (or went to) $docs"
    [ "$(reg_value PresetsRoot)" = "$(winepath -w "$c/$moved/VST3 Presets")" ] ||
        fail "PresetsRoot is \"$(reg_value PresetsRoot)\", not the moved folder's"
    run_uninstaller
    [ -z "$(find "$c/$moved" -type f)" ] || fail "the uninstall left files in the moved Documents folder"
    echo "-- with Documents moved to $(winepath -w "$c/$moved"): installing again moves the presets there, and the uninstall takes them from there"
}

# The installed files are exactly the expected ones (plus the uninstaller), byte for byte.
check_installed() { # drive_c documents-folder
    local c=$1 docs=$2
    sed "s|^users/$(whoami)/Documents/|$docs/|" "$work/expected-map" >"$work/map"
    { cut -f1 "$work/map"; echo "Program Files/Quintare/Vardane overdrive example/uninstall.exe"; } |
        sed 's|^|./|' | LC_ALL=C sort >"$work/expected-new"
    drive_files >"$work/now"
    LC_ALL=C comm -13 "$work/before-clean" "$work/now" >"$work/new"
    diff -u "$work/expected-new" "$work/new" >&2 ||
        fail "the installer wrote other files than expected (- expected, + installed)"
    while IFS=$'\t' read -r target source; do
        cmp "$c/$target" "$source" || fail "C:/$target differs from the build's"
    done <"$work/map"
}

check_registration() {
    [ "$(reg_value DisplayName)" = "Vardane overdrive example" ] || fail "DisplayName is \"$(reg_value DisplayName)\""
    [ "$(reg_value Publisher)" = Quintare ] || fail "Publisher is \"$(reg_value Publisher)\""
    [ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is \"$(reg_value DisplayVersion)\""
    [[ "$(reg_value EstimatedSize)" =~ ^0x[0-9a-f]+$ ]] && [ $(($(reg_value EstimatedSize))) -gt 100 ] ||
        fail "EstimatedSize is \"$(reg_value EstimatedSize)\", not a size in KiB"
    [ "$(reg_value UninstallString)" = '"C:\Program Files\Quintare\Vardane overdrive example\uninstall.exe"' ] ||
        fail "UninstallString is \"$(reg_value UninstallString)\""
}

if [ "${1:-}" = "--installer-in-wine" ]; then
    [ -n "${WINEPREFIX:-}" ] || fail "--installer-in-wine runs inside scripts/wine-session.sh"
    cp "$2" "$work/in.f32"
    cp "$3" "$work/linux.f32"
    installer_checks
    exit 0
fi

echo "== package-check: the Debian packages"
for d in package-deb package-deb-arm64 package-windows; do
    if has_clap "build/$d"; then
        echo "-- build/$d has the CLAP module: every package of it must hold it"
    else
        echo "-- build/$d has no CLAP module (no target vd_overdrive_demo_clap): its packages hold none"
    fi
done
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
check_clap "$root/usr/lib/clap/$clap" build/package-deb "$deb_amd64"

echo "== package-check: the arm64 package unpacked, its module loaded under qemu-aarch64"
root64=$work/root64
dpkg-deb -x "$deb_arm64" "$root64"
qemu-aarch64 -L /usr/aarch64-linux-gnu build/package-deb-arm64/bin/vdmoduleinfo \
    "$root64/usr/lib/vst3/$bundle" "$work/answered64.json"
cmp "$work/answered64.json" "$linux_info" || fail "the arm64 module answers another moduleinfo.json"
cmp "$root64/usr/lib/vst3/$bundle/Contents/Resources/moduleinfo.json" "$linux_info" ||
    fail "the arm64 package's moduleinfo.json differs from the amd64 one"
echo "-- the arm64 module answers the same moduleinfo.json"
check_clap "$root64/usr/lib/clap/$clap" build/package-deb-arm64 "$deb_arm64"

# rpm and rpmlint keep a database in $HOME/.rpmdb (Debian's rpm): here a throwaway one.
mkdir -p "$work/rpm-home"
rpm() { HOME="$work/rpm-home" command rpm "$@"; }
rpmlint() { HOME="$work/rpm-home" command rpmlint "$@"; }

# The files (not folders) an RPM holds, one absolute path a line, sorted.
rpm_files() {
    rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$1" | sed -n 's|^[^d][^ ]* ||p' | LC_ALL=C sort
}

rpm_tag() { rpm -qp --qf "%{$2}" "$1"; }

check_plugin_rpm() { # rpm arch arch-folder build
    local pkg=$1 arch=$2 folder=$3 build=$4
    [ "$(rpm_tag "$pkg" NAME)" = vd-overdrive ] || fail "$pkg: Name is not vd-overdrive"
    [ "$(rpm_tag "$pkg" VERSION)-$(rpm_tag "$pkg" RELEASE)" = "$version-1" ] ||
        fail "$pkg: Version-Release is not $version-1"
    [ "$(rpm_tag "$pkg" ARCH)" = "$arch" ] || fail "$pkg: Arch is not $arch"
    [ "$(rpm_tag "$pkg" LICENSE)" = MIT ] || fail "$pkg: License is not MIT"
    # What rpmbuild read from the ELF files: the C library (libc, libm) and rpm's own features.
    local requires
    requires=$(rpm -qp --requires "$pkg")
    if grep -Ev '^(lib[cm]\.so\.6(\(\)|\(GLIBC_[0-9.]+\))\(64bit\)|rpmlib\(.*|rtld\(GNU_HASH\))$' \
        <<<"$requires"; then
        fail "$pkg: requires more than the C library (above)"
    fi
    grep -q '^libc\.so\.6()(64bit)$' <<<"$requires" || fail "$pkg: does not require libc.so.6"
    [ -z "$(rpm -qp --provides "$pkg" | grep -v '^vd-overdrive')" ] ||
        fail "$pkg: provides more than itself"
    rpm_files "$pkg" >"$work/files"
    {
        printf '%s\n' \
            "/usr/lib/vst3/$bundle/Contents/$folder/vd_overdrive_demo.so" \
            "/usr/lib/vst3/$bundle/Contents/Resources/moduleinfo.json" \
            /usr/share/doc/vd-overdrive/README.md \
            /usr/share/licenses/vd-overdrive/LICENSE
        component_files "$build" presets /usr
        component_files "$build" lv2 /usr
        component_files "$build" clap /usr
    } | expect_files "$pkg" "$work/files"
    # The README is documentation and the licence a licence, as rpm -qd and -qL list them.
    [ "$(rpm -qpd "$pkg")" = /usr/share/doc/vd-overdrive/README.md ] ||
        fail "$pkg: the README is not its one %doc file"
    [ "$(rpm -qpL "$pkg")" = /usr/share/licenses/vd-overdrive/LICENSE ] ||
        fail "$pkg: LICENSE is not its one %license file"
    echo "-- $pkg: header, Requires: $(grep -c . <<<"$requires") entries of libc, libm and rpm, $(wc -l <"$work/files") files"
}

# An RPM unpacked as rpm would install it, into a throwaway root.
unpack_rpm() { # rpm root
    mkdir -p "$2"
    rpm2cpio "$1" | (cd "$2" && cpio -idm --quiet --no-absolute-filenames)
}

echo "== package-check: the RPMs"
check_plugin_rpm "$rpm_x86_64" x86_64 x86_64-linux build/package-deb
check_plugin_rpm "$rpm_aarch64" aarch64 aarch64-linux build/package-deb-arm64
if ! rpmlint -c packaging/rpm/rpmlint.toml "$rpm_x86_64" "$rpm_aarch64" >"$work/rpmlint" 2>&1; then
    cat "$work/rpmlint" >&2
    fail "rpmlint reports errors"
fi
echo "-- rpmlint: no errors; its summary:"
tail -n 1 "$work/rpmlint" | sed 's/^/     /'

rpmroot=$work/rpmroot
unpack_rpm "$rpm_x86_64" "$rpmroot"
build/package-deb/bin/vdhost render "$rpmroot/usr/lib/vst3/$bundle" "$signal" "$work/rpm.wav" "${settings[@]}"
cmp "$work/rpm.wav" "$work/built.wav" || fail "the RPM's bundle renders other bits than the build's bundle"
# The plug-in files are the Debian package's, byte for byte, in the same folders.
(cd "$rpmroot" && find usr/lib usr/share/vst3 -type f | LC_ALL=C sort) >"$work/rpm-plugin-files"
while IFS= read -r f; do
    cmp "$rpmroot/$f" "$root/$f" || fail "/$f in the RPM differs from the Debian package's"
done <"$work/rpm-plugin-files"
echo "-- the x86_64 RPM unpacked (rpm2cpio, cpio): its bundle renders the build's bits; its $(wc -l <"$work/rpm-plugin-files") plug-in files are the .deb's"

rpmroot64=$work/rpmroot64
unpack_rpm "$rpm_aarch64" "$rpmroot64"
qemu-aarch64 -L /usr/aarch64-linux-gnu build/package-deb-arm64/bin/vdmoduleinfo \
    "$rpmroot64/usr/lib/vst3/$bundle" "$work/answered-rpm64.json"
cmp "$work/answered-rpm64.json" "$linux_info" || fail "the aarch64 RPM's module answers another moduleinfo.json"
(cd "$rpmroot64" && find usr/lib usr/share/vst3 -type f | LC_ALL=C sort) >"$work/rpm64-plugin-files"
while IFS= read -r f; do
    cmp "$rpmroot64/$f" "$root64/$f" || fail "/$f in the aarch64 RPM differs from the arm64 .deb's"
done <"$work/rpm64-plugin-files"
echo "-- the aarch64 RPM unpacked: its module answers the same moduleinfo.json; its files are the arm64 .deb's"

echo "== package-check: the Windows zip"
top=vd-overdrive-${version}-windows-x64
unzip -Z1 "$zip_win" | grep -v '/$' | LC_ALL=C sort >"$work/files"
{
    printf '%s\n' \
        "$top/$bundle/Contents/x86_64-win/vd_overdrive_demo.vst3" \
        "$top/$bundle/Contents/Resources/moduleinfo.json" \
        "$top/INSTALL.txt" "$top/LICENSE.txt"
    component_files build/package-windows presets "$top"
    component_files build/package-windows clap "$top"
} | expect_files "$zip_win" "$work/files"
unzip -q "$zip_win" -d "$work/zip"
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump \
    "-DMODULE=$work/zip/$top/$bundle/Contents/x86_64-win/vd_overdrive_demo.vst3" \
    -DNAME=vd_overdrive_demo.vst3 "-DEXPORTS=DllMain;GetPluginFactory" \
    "-DIMPORTS=KERNEL32.dll;msvcrt.dll" -P tests/windows/check_pe_tables.cmake
cmp "$work/zip/$top/$bundle/Contents/Resources/moduleinfo.json" "$linux_info" ||
    fail "the Windows bundle's moduleinfo.json differs from the Linux one"
check_clap "$work/zip/$top/$clap" build/package-windows "$zip_win"
for txt in INSTALL.txt LICENSE.txt; do
    if tr -d '\r' <"$work/zip/$top/$txt" | cmp -s - "$work/zip/$top/$txt" ||
        grep -q $'[^\r]$' "$work/zip/$top/$txt"; then
        fail "$txt in the zip does not have Windows line ends"
    fi
done
echo "-- $zip_win: $(wc -l <"$work/files") files, the DLL's tables, moduleinfo.json equal to the Linux one"

echo "== package-check: the Windows installer under Wine, in a fresh prefix"
# The Linux build's render of the signal as raw samples, for the Windows module to match.
wav_data() { # wav raw: the data chunk of a mono 32-bit float WAV file
    python3 - "$1" "$2" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"RIFF" and b[8:12] == b"WAVE", "not a WAV file"
i = 12
while i + 8 <= len(b):
    cid, n = b[i:i + 4], struct.unpack("<I", b[i + 4:i + 8])[0]
    if cid == b"fmt ":
        assert struct.unpack("<HH", b[i + 8:i + 12]) == (3, 1), "not mono 32-bit float"
    if cid == b"data":
        open(sys.argv[2], "wb").write(b[i + 8:i + 8 + n])
        sys.exit(0)
    i += 8 + n + (n & 1)
sys.exit("no data chunk")
PY
}
wav_data "$signal" "$work/in.f32"
wav_data "$work/built.wav" "$work/linux.f32"
# The Linux vdrender gives vdhost's samples, so that the comparison under Wine is of the module.
build/package-deb/bin/vdrender "build/package-deb/$bundle" "$work/in.f32" "$work/vdrender.f32" \
    --rate 44100 --block 100 --set Drive=70 --set Tone=35 --set Volume=80
cmp "$work/vdrender.f32" "$work/linux.f32" || fail "vdrender and vdhost render differ on Linux"
bash scripts/wine-session.sh bash scripts/package-check.sh --installer-in-wine \
    "$work/in.f32" "$work/linux.f32"

echo "== package-check: all packages passed"
