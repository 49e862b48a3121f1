# Makes the Windows installer (cmake -P, run by the target vd_windows_installer of the Windows
# package build, cmake/package.cmake):
#   1. installs each install component the installer carries (plugin, presets and, where the
#      build has it, clap) stripped into a folder of its own under STAGE, as the zip gets them;
#   2. writes STAGE/files.nsh, the installer's file lists as NSIS macros, one set per section:
#      VD_<SECTION>_FILES (SetOutPath and File for every file), VD_<SECTION>_CHECK (the target
#      of every file and every folder, for the check before anything is written),
#      VD_<SECTION>_FOLDERS (RMDir of the folders below the format's folder, deepest first and
#      only when empty, so that a file the user put there keeps its folder) and
#      VD_<SECTION>_REMOVE (Delete of exactly the section's files, then its FOLDERS);
#   3. runs makensis on packaging/windows/installer.nsi.
# Where the files go: the bundle folder into $COMMONFILES64\VST3, the .clap file into
# $COMMONFILES64\CLAP, the presets into $PresetsRoot (the VST3 Presets folder in the user's
# Documents, which the installer asks the shell for), LICENSE.txt beside the uninstaller.
#
# Variables: BUILD_DIR, SOURCE_DIR, STAGE, OUTPUT (the .exe), VERSION, MAKENSIS, COMPONENTS
# (the install components, comma-separated), LICENSE (the licence text with Windows line ends).
cmake_minimum_required(VERSION 3.25)
foreach(v BUILD_DIR SOURCE_DIR STAGE OUTPUT VERSION MAKENSIS COMPONENTS LICENSE)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "windows_installer.cmake: ${v} is not set")
    endif()
endforeach()

string(REPLACE "," ";" COMPONENTS "${COMPONENTS}")
file(REMOVE_RECURSE ${STAGE})
set(nsh "; The installer's files, written by cmake/windows_installer.cmake.\n")

# Appends to `nsh` the three macros of one section: `files` are paths relative to `from`, each
# installed to `to`\<path>; the folders below `to` that hold them are removed when empty.
function(vd_nsis_section section from to files)
    set(put "")
    set(check "")
    set(remove "")
    set(dirs "")
    set(last_dir "")
    foreach(f IN LISTS files)
        get_filename_component(dir "${f}" DIRECTORY)
        string(REPLACE "/" "\\" wdir "${dir}")
        string(REPLACE "/" "\\" wf "${f}")
        set(target_dir "${to}")
        if(NOT dir STREQUAL "")
            set(target_dir "${to}\\${wdir}")
            # Each folder below `to` on the way to this file, for the removal.
            set(sub "${dir}")
            while(NOT sub STREQUAL "")
                list(APPEND dirs "${sub}")
                get_filename_component(sub "${sub}" DIRECTORY)
            endwhile()
        endif()
        if(NOT target_dir STREQUAL last_dir)
            string(APPEND put "  SetOutPath \"${target_dir}\"\n")
            string(APPEND check "  !insertmacro VD_CHECK_FOLDER \"${target_dir}\"\n")
            set(last_dir "${target_dir}")
        endif()
        string(APPEND put "  File \"${from}/${f}\"\n")
        string(APPEND check "  !insertmacro VD_CHECK_FILE \"${to}\\${wf}\"\n")
        string(APPEND remove "  Delete \"${to}\\${wf}\"\n")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    # Deepest first: sorted descending, a folder comes before its parent.
    list(SORT dirs ORDER DESCENDING)
    set(folders "")
    foreach(d IN LISTS dirs)
        string(REPLACE "/" "\\" wd "${d}")
        string(APPEND folders "  RMDir \"${to}\\${wd}\"\n")
    endforeach()
    string(APPEND nsh "!macro VD_${section}_FILES\n${put}!macroend\n"
        "!macro VD_${section}_CHECK\n${check}!macroend\n"
        "!macro VD_${section}_FOLDERS\n${folders}!macroend\n"
        "!macro VD_${section}_REMOVE\n${remove}  !insertmacro VD_${section}_FOLDERS\n!macroend\n")
    set(nsh "${nsh}" PARENT_SCOPE)
endfunction()

# The staged files of one component below `sub` (relative to the component's folder), sorted.
function(vd_stage out component sub)
    set(dest ${STAGE}/${component})
    execute_process(
        COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component ${component} --prefix ${dest}
            --strip
        OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "installing the component ${component} of ${BUILD_DIR} failed")
    endif()
    file(GLOB_RECURSE found RELATIVE ${dest}/${sub} ${dest}/${sub}/*)
    list(SORT found)
    if(found STREQUAL "")
        message(FATAL_ERROR "the component ${component} installs nothing under ${sub}")
    endif()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

set(defines "")
vd_stage(vst3_files plugin .)
list(FILTER vst3_files INCLUDE REGEX "^vd_overdrive_demo\\.vst3/")
vd_nsis_section(VST3 "${STAGE}/plugin" "$COMMONFILES64\\VST3" "${vst3_files}")

if("presets" IN_LIST COMPONENTS)
    vd_stage(preset_files presets "VST3 Presets")
    vd_nsis_section(PRESETS "${STAGE}/presets/VST3 Presets" "$PresetsRoot" "${preset_files}")
    list(APPEND defines -DVD_HAS_PRESETS)
endif()

if("clap" IN_LIST COMPONENTS)
    vd_stage(clap_files clap .)
    list(FILTER clap_files INCLUDE REGEX "\\.clap$")
    vd_nsis_section(CLAP "${STAGE}/clap" "$COMMONFILES64\\CLAP" "${clap_files}")
    list(APPEND defines -DVD_HAS_CLAP)
endif()

file(WRITE ${STAGE}/files.nsh "${nsh}")
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(
    COMMAND ${MAKENSIS} -V2 -NOCD "-DVD_VERSION=${VERSION}" "-DVD_FILES=${STAGE}/files.nsh"
        "-DVD_LICENSE=${LICENSE}" "-DVD_OUTFILE=${OUTPUT}" ${defines}
        ${SOURCE_DIR}/packaging/windows/installer.nsi
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "makensis failed (${rc})")
endif()
message(STATUS "Windows installer: ${OUTPUT}")
