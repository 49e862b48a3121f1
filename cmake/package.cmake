# The packages users install, made by CPack from a build configured with -DVD_PACKAGING=ON
# (the package-* presets; `bash scripts/package.sh` builds every one into out/packages/):
#
# Linux (`cpack -G DEB`), one pair per architecture (amd64, arm64):
#   vd-overdrive        the bundle in /usr/lib/vst3, the factory presets (install component
#                       `presets`), an LV2 bundle when the build has one (component `lv2`), the
#                       README, copyright and changelog. Depends on libc only, as the module does.
#   vd-overdrive-tools  vdhost, vdsignal, vdpreset and vdlive in /usr/bin with their manual pages. Apart, because
#                       they need libsndfile (and the C++ runtime), which the plug-in does not.
#                       Built where the programs are (not in the arm64 cross build).
# Windows (`cpack -G ZIP`): vd-overdrive-<version>-windows-x64.zip, one folder holding the
#   bundle folder, the presets in the layout of the user's "VST3 Presets" folder, INSTALL.txt
#   (where each goes) and LICENSE.txt.
#
# The install folders are the cache variables of the install rules; the package presets set
# them relative to the prefix (/usr for the .deb, the archive's root for the zip). Without
# VD_PACKAGING nothing here is defined, and `cmake --install` installs the bundle alone.
option(VD_PACKAGING "Install rules and CPack settings for the Debian packages and the Windows zip" OFF)
if(NOT VD_PACKAGING OR NOT TARGET vd_overdrive_demo)
    return()
endif()

include(GNUInstallDirs)

set(VD_PACKAGE_NAME vd-overdrive)
set(VD_PACKAGE_CONTACT "Quintare <info@quintare.example>")
set(VD_PACKAGE_HOMEPAGE "https://quintare.example")
set(VD_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(vd_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${vd_pkg_out})

# Files compressed as Debian wants them: gzip -9, no name or time stamp in the header.
function(vd_gzip_file target input output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${input} ${output}
        DEPENDS ${input}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

if(WIN32)
    # The archive: bundle and presets folders at the root, the texts with Windows line ends.
    configure_file(${VD_PACKAGING_DIR}/windows/INSTALL.txt.in ${vd_pkg_out}/INSTALL.txt
        @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${vd_pkg_out}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${vd_pkg_out}/INSTALL.txt ${vd_pkg_out}/LICENSE.txt DESTINATION . COMPONENT plugin)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" vd_pkg_cpu)
    if(vd_pkg_cpu MATCHES "^(x86_64|amd64)$")
        set(vd_pkg_cpu x64)
    endif()
    set(CPACK_PACKAGE_FILE_NAME "${VD_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${vd_pkg_cpu}")
else()
    # The changelog's newest entry must name the version being packaged.
    file(STRINGS ${VD_PACKAGING_DIR}/debian/changelog vd_changelog_top LIMIT_COUNT 1)
    if(NOT vd_changelog_top MATCHES "^${VD_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
        message(FATAL_ERROR "packaging/debian/changelog starts with \"${vd_changelog_top}\": "
            "add an entry for ${VD_PACKAGE_NAME} ${PROJECT_VERSION} on top")
    endif()
    vd_gzip_file(vd_changelog_gz ${VD_PACKAGING_DIR}/debian/changelog ${vd_pkg_out}/changelog.gz)

    set(vd_doc_plugin ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VD_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VD_PACKAGING_DIR}/debian/copyright
        ${vd_pkg_out}/changelog.gz
        DESTINATION ${vd_doc_plugin} COMPONENT plugin)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
    set(CPACK_COMPONENT_PLUGIN_GROUP overdrive)
    set(CPACK_COMPONENT_PRESETS_GROUP overdrive)
    set(CPACK_COMPONENT_LV2_GROUP overdrive)
    set(CPACK_DEBIAN_OVERDRIVE_PACKAGE_NAME ${VD_PACKAGE_NAME})
    # Also the description of the whole: a build without the tools (the arm64 cross build) has
    # one group only, which CPack packages as the project's single package.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "mono overdrive audio effect plug-in (VST 3 and LV2)
Vardane overdrive example is a mono overdrive for digital audio workstations
that load VST 3 or LV2 plug-ins, such as Ardour. Three automatable parameters,
Drive, Tone and Volume, shape a soft-clipped boost that runs at twice the
host's sample rate; every result is defined to the bit, so a session renders
alike on every machine and in both formats. The package holds the VST 3
bundle, with the moduleinfo.json that hosts read when they scan, its factory
presets, and the LV2 bundle.")
    set(CPACK_DEBIAN_OVERDRIVE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

    if(TARGET vdhost AND TARGET vdsignal)
        set(vd_doc_tools ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VD_PACKAGE_NAME}-tools)
        install(FILES ${VD_PACKAGING_DIR}/debian/copyright ${vd_pkg_out}/changelog.gz
            DESTINATION ${vd_doc_tools} COMPONENT tools)
        # vdpreset goes with vdhost, whose preset options it serves (a build without vdhost,
        # the arm64 cross build, has no tools package).
        install(TARGETS vdpreset RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
        foreach(page vdhost vdsignal vdpreset)
            configure_file(${PROJECT_SOURCE_DIR}/tools/vdhost/man/${page}.1.in
                ${vd_pkg_out}/${page}.1 @ONLY)
            vd_gzip_file(vd_man_${page} ${vd_pkg_out}/${page}.1 ${vd_pkg_out}/${page}.1.gz)
            install(FILES ${vd_pkg_out}/${page}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
        endforeach()
        # vdlive, the JACK program, where it is built (its libjack dependency comes from
        # dpkg-shlibdeps; the Windows zip has none).
        if(TARGET vdlive)
            install(TARGETS vdlive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
            configure_file(${PROJECT_SOURCE_DIR}/binding/jack/man/vdlive.1.in
                ${vd_pkg_out}/vdlive.1 @ONLY)
            vd_gzip_file(vd_man_vdlive ${vd_pkg_out}/vdlive.1 ${vd_pkg_out}/vdlive.1.gz)
            install(FILES ${vd_pkg_out}/vdlive.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
        endif()
        set(CPACK_COMPONENT_TOOLS_GROUP tools)
        set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VD_PACKAGE_NAME}-tools)
        set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS ${VD_PACKAGE_NAME})
        set(CPACK_DEBIAN_TOOLS_DESCRIPTION
            "command-line VST 3 host and signal tools
vdhost loads a VST 3 plug-in module as a digital audio workstation does and
renders audio files through it (with parameter settings, automation and saved
state), describes its classes, buses and parameters, writes its
moduleinfo.json, and times its processing. vdsignal makes test signals and
measures renders: spectra, transfer functions and sample-by-sample
comparisons; both read and write audio files with libsndfile. vdpreset writes
preset files (.vstpreset) of a plug-in's own state and describes preset files.
vdlive plays the overdrive live, without a DAW, as a JACK program (on JACK 2 or
PipeWire's JACK layer) with MIDI control and a terminal interface.")
    endif()

    # Debian's names for the architecture of the code in the package.
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" vd_pkg_cpu)
    if(vd_pkg_cpu MATCHES "^(x86_64|amd64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(vd_pkg_cpu MATCHES "^(aarch64|arm64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
        message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()

    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VD_PACKAGE_CONTACT})
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VD_PACKAGE_HOMEPAGE})
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # Depends from dpkg-shlibdeps, which reads the binaries' real needs. It knows the libraries
    # of the machine's own architecture only: a cross build passes its Depends to cpack instead
    # (scripts/package.sh, from dpkg-shlibdeps run on the cross libraries).
    if(NOT CMAKE_CROSSCOMPILING)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
    set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()

set(CPACK_PACKAGE_NAME ${VD_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Quintare)
set(CPACK_PACKAGE_CONTACT ${VD_PACKAGE_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL ${VD_PACKAGE_HOMEPAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Symbol tables out of the shipped binaries; the code, and so every output bit, stays.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_THREADS 0)
include(CPack)
