# The packages users install, made by CPack from a build configured with -DVD_PACKAGING=ON
# (the package-* presets; `bash scripts/package.sh` builds every one into out/packages/):
#
# Linux (`cpack -G DEB`), one pair per architecture (amd64, arm64):
#   vd-overdrive        the bundle in /usr/lib/vst3, the factory presets (install component
#                       `presets`), an LV2 bundle when the build has one (component `lv2`), the
#                       CLAP module in /usr/lib/clap when the build has one (component `clap`),
#                       the README, copyright and changelog (component `debian_docs`). Depends
#                       on libc only, as the modules do.
#   vd-overdrive-tools  vdhost, vdpreset, vdsignal and vdlive in /usr/bin with their manual
#                       pages. Apart, because vdhost and vdsignal need libsndfile, vdlive JACK's
#                       client library (and all four the C++ runtime), which the plug-in does
#                       not. Built where the programs are (not in the arm64 cross build).
# Linux (`cpack -G RPM`, package presets package-rpm*): vd-overdrive-<version>-1.<arch>.rpm,
#   the plug-in package's files in the same folders, the licence in /usr/share/licenses
#   (component `rpm_licence`); cmake/cpack_components.cmake picks each format's components.
# Windows (`cpack -G ZIP`): vd-overdrive-<version>-windows-x64.zip, one folder holding the
#   bundle folder, the CLAP module, the presets in the layout of the user's "VST3 Presets"
#   folder, INSTALL.txt (where each goes) and LICENSE.txt.
# Windows (target vd_windows_installer): vd-overdrive-<version>-windows-x64-setup.exe, made by
#   NSIS's makensis from the same components (cmake/windows_installer.cmake).
#
# The install folders are the cache variables of the install rules; the package presets set
# them relative to the prefix (/usr for the .deb and the RPM, the archive's root for the zip).
# Without VD_PACKAGING nothing here is defined, and `cmake --install` installs the bundle alone.
option(VD_PACKAGING "Install rules and CPack settings for the Debian packages, the RPM and the Windows zip and installer" OFF)
if(NOT VD_PACKAGING OR NOT TARGET vd_overdrive_demo)
    return()
endif()

include(GNUInstallDirs)

# The CLAP module (target vd_overdrive_demo_clap, install component clap, installed into
# VD_CLAP_INSTALL_DIR: lib/clap under /usr, the archive's root on Windows) goes into every
# package when the build has it; the checks in scripts/package-check.sh expect it then.
if(NOT TARGET vd_overdrive_demo_clap)
    message(STATUS "no CLAP module in this build: the packages hold none "
        "(VD_CLAP_INSTALL_DIR \"${VD_CLAP_INSTALL_DIR}\" is not used)")
endif()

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

# The RPM's %changelog from the Debian changelog, the one list of changes: each entry's
# version, bullet points and trailer, in RPM's form ("* Fri Dec 25 2026 Name <mail> - 1.3.0.1-1",
# then "- " items).
function(vd_rpm_changelog input output release)
    file(STRINGS ${input} lines)
    set(text "")
    set(items "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
            set(entry_version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  \\* (.*)$")
            string(APPEND items "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)$")
            string(APPEND items "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            set(who ${CMAKE_MATCH_1})
            set(day ${CMAKE_MATCH_3})
            if(day LESS 10)
                set(day "0${day}")
            endif()
            string(APPEND text "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} "
                "${who} - ${entry_version}-${release}\n${items}\n")
            set(items "")
        endif()
    endforeach()
    if(text STREQUAL "")
        message(FATAL_ERROR "no entries read from ${input}")
    endif()
    file(WRITE ${output} "${text}")
endfunction()

# The RPM of the plug-in (`cpack -G RPM` in the Linux package builds): the same files in the same
# folders as the Debian package, with the README marked %doc and the licence %license in
# /usr/share/licenses. The plug-in folders are the ones every host scans on every
# distribution, /usr/lib/{vst3,lv2,clap}, not %_libdir (/usr/lib64 on x86_64 and aarch64): the
# hosts look there for plug-ins, and the dynamic linker never loads these modules by name.
# Requires come from rpmbuild reading the ELF files (libc's versioned symbols); the modules
# provide no library to other packages, so nothing is declared as provided.
# cmake/cpack_components.cmake picks the components for each generator.
macro(vd_rpm_settings)
    set(CPACK_RPM_PACKAGE_NAME ${VD_PACKAGE_NAME})
    set(CPACK_RPM_PACKAGE_RELEASE 1)
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_URL ${VD_PACKAGE_HOMEPAGE})
    set(CPACK_RPM_PACKAGE_VENDOR Quintare)
    set(CPACK_RPM_PACKAGE_GROUP "Applications/Multimedia")
    # Debian's description: the summary line, then the text; RPM's summary is capitalised.
    string(FIND "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" "\n" vd_rpm_eol)
    string(SUBSTRING "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" 0 ${vd_rpm_eol} vd_rpm_summary)
    math(EXPR vd_rpm_eol "${vd_rpm_eol} + 1")
    string(SUBSTRING "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" ${vd_rpm_eol} -1
        CPACK_RPM_PACKAGE_DESCRIPTION)
    string(SUBSTRING "${vd_rpm_summary}" 0 1 vd_rpm_first)
    string(TOUPPER "${vd_rpm_first}" vd_rpm_first)
    string(SUBSTRING "${vd_rpm_summary}" 1 -1 vd_rpm_summary)
    set(CPACK_RPM_PACKAGE_SUMMARY "${vd_rpm_first}${vd_rpm_summary}")
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" vd_rpm_cpu)
    if(vd_rpm_cpu MATCHES "^(x86_64|amd64)$")
        set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
    elseif(vd_rpm_cpu MATCHES "^(aarch64|arm64)$")
        set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
    endif()
    set(CPACK_RPM_PACKAGE_AUTOREQ yes)
    set(CPACK_RPM_PACKAGE_AUTOPROV no)
    # The packager's name in the header; no /usr/lib/.build-id links (the modules are no
    # libraries that debuggers look up by build id, and the links would be the package's only
    # files outside the plug-in folders).
    set(CPACK_RPM_SPEC_MORE_DEFINE
        "%define packager ${VD_PACKAGE_CONTACT}\n%define _build_id_links none")
    set(CPACK_RPM_USER_FILELIST
        "%doc /usr/share/doc/${VD_PACKAGE_NAME}/README.md"
        "%license /usr/share/licenses/${VD_PACKAGE_NAME}/LICENSE")
    # Folders the system's own packages own (filesystem) stay theirs.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/licenses)
    vd_rpm_changelog(${VD_PACKAGING_DIR}/debian/changelog ${vd_pkg_out}/rpm-changelog
        ${CPACK_RPM_PACKAGE_RELEASE})
    set(CPACK_RPM_CHANGELOG_FILE ${vd_pkg_out}/rpm-changelog)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_components.cmake)
endmacro()

if(WIN32)
    # The archive: bundle and presets folders at the root, the texts with Windows line ends.
    set(VD_INSTALL_TXT_CLAP "")
    if(TARGET vd_overdrive_demo_clap)
        # Its own line ends: configure_file gives CRLF to the template's lines only.
        string(CONCAT VD_INSTALL_TXT_CLAP
            "   The CLAP plug-in: copy the file vd_overdrive_demo.clap into\r\n"
            "     C:\\Program Files\\Common Files\\CLAP\\            (every user; needs an administrator)\r\n"
            "   or\r\n"
            "     %LOCALAPPDATA%\\Programs\\Common\\CLAP\\           (only you)\r\n"
            "\r\n")
    endif()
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

    # The installer (packaging/windows/installer.nsi, made by cmake/windows_installer.cmake
    # with NSIS's makensis): `cmake --build <build> --target vd_windows_installer` writes
    # packages/vd-overdrive-<version>-windows-x64-setup.exe from the same install components
    # as the zip (the CLAP module's where the build has one).
    find_program(VD_MAKENSIS makensis)
    if(VD_MAKENSIS)
        set(vd_installer_components plugin)
        set(vd_installer_targets vd_overdrive_demo)
        foreach(t vd_moduleinfo vd_factory_presets vd_overdrive_demo_clap)
            if(TARGET ${t})
                list(APPEND vd_installer_targets ${t})
            endif()
        endforeach()
        if(TARGET vd_factory_presets)
            list(APPEND vd_installer_components presets)
        endif()
        if(TARGET vd_overdrive_demo_clap)
            list(APPEND vd_installer_components clap)
        endif()
        string(REPLACE ";" "," vd_installer_components_arg "${vd_installer_components}")
        add_custom_target(vd_windows_installer
            COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${CMAKE_BINARY_DIR}/installer
                "-DOUTPUT=${CMAKE_BINARY_DIR}/packages/${CPACK_PACKAGE_FILE_NAME}-setup.exe"
                -DVERSION=${PROJECT_VERSION} -DMAKENSIS=${VD_MAKENSIS}
                -DCOMPONENTS=${vd_installer_components_arg} -DLICENSE=${vd_pkg_out}/LICENSE.txt
                -P ${PROJECT_SOURCE_DIR}/cmake/windows_installer.cmake
            COMMENT "Making the Windows installer with makensis"
            VERBATIM)
        add_dependencies(vd_windows_installer ${vd_installer_targets})
    endif()
else()
    # The changelog's newest entry must name the version being packaged.
    file(STRINGS ${VD_PACKAGING_DIR}/debian/changelog vd_changelog_top LIMIT_COUNT 1)
    if(NOT vd_changelog_top MATCHES "^${VD_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
        message(FATAL_ERROR "packaging/debian/changelog starts with \"${vd_changelog_top}\": "
            "add an entry for ${VD_PACKAGE_NAME} ${PROJECT_VERSION} on top")
    endif()
    vd_gzip_file(vd_changelog_gz ${VD_PACKAGING_DIR}/debian/changelog ${vd_pkg_out}/changelog.gz)

    # The README goes in both packages; the copyright file and the compressed changelog are
    # Debian's (component debian_docs), the licence in the licences folder is RPM's
    # (component rpm_licence, marked %license; the changelog is in the RPM's header).
    set(vd_doc_plugin ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VD_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${vd_doc_plugin} COMPONENT plugin)
    install(FILES ${VD_PACKAGING_DIR}/debian/copyright ${vd_pkg_out}/changelog.gz
        DESTINATION ${vd_doc_plugin} COMPONENT debian_docs)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${VD_PACKAGE_NAME} COMPONENT rpm_licence)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
    set(CPACK_COMPONENT_PLUGIN_GROUP overdrive)
    set(CPACK_COMPONENT_PRESETS_GROUP overdrive)
    set(CPACK_COMPONENT_LV2_GROUP overdrive)
    set(CPACK_COMPONENT_CLAP_GROUP overdrive)
    set(CPACK_COMPONENT_DEBIAN_DOCS_GROUP overdrive)
    set(CPACK_DEBIAN_OVERDRIVE_PACKAGE_NAME ${VD_PACKAGE_NAME})
    # Also the description of the whole: a build without the tools (the arm64 cross build) has
    # one group only, which CPack packages as the project's single package.
    if(TARGET vd_overdrive_demo_clap)
        set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
            "mono overdrive audio effect plug-in (VST 3, CLAP and LV2)
Vardane overdrive example is a mono overdrive for digital audio workstations
that load VST 3, CLAP or LV2 plug-ins, such as Ardour. Three automatable
parameters, Drive, Tone and Volume, shape a soft-clipped boost that runs at
twice the host's sample rate; every result is defined to the bit, so a session
renders alike on every machine and in every format. The package holds the
VST 3 bundle, with the moduleinfo.json that hosts read when they scan, its
factory presets, the CLAP module and the LV2 bundle.")
    else()
        set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
            "mono overdrive audio effect plug-in (VST 3 and LV2)
Vardane overdrive example is a mono overdrive for digital audio workstations
that load VST 3 or LV2 plug-ins, such as Ardour. Three automatable parameters,
Drive, Tone and Volume, shape a soft-clipped boost that runs at twice the
host's sample rate; every result is defined to the bit, so a session renders
alike on every machine and in both formats. The package holds the VST 3
bundle, with the moduleinfo.json that hosts read when they scan, its factory
presets, and the LV2 bundle.")
    endif()
    set(CPACK_DEBIAN_OVERDRIVE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

    if(TARGET vdhost AND TARGET vdsignal)
        set(vd_doc_tools ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VD_PACKAGE_NAME}-tools)
        # The programs hold code of the header-only CLI11 and nlohmann's JSON: their copyright
        # file adds those libraries' notices and licence to the project's.
        file(READ ${VD_PACKAGING_DIR}/debian/copyright vd_copyright)
        file(READ ${VD_PACKAGING_DIR}/debian/copyright-tools-libraries vd_copyright_libraries)
        file(WRITE ${vd_pkg_out}/tools/copyright "${vd_copyright}${vd_copyright_libraries}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            ${VD_PACKAGING_DIR}/debian/copyright ${VD_PACKAGING_DIR}/debian/copyright-tools-libraries)
        install(FILES ${vd_pkg_out}/tools/copyright ${vd_pkg_out}/changelog.gz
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

    vd_rpm_settings()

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
