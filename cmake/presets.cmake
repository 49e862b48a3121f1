# The factory presets and their install rule. Included at the end of cmake/install.cmake, once
# the module target, VD_BUNDLE_DIR and VD_VST3_INSTALL_DIR exist.
#
# Each factory preset is written after every link by vdpreset from the built module itself:
# vdpreset sets the values on a fresh processor (setState), takes its state back (getState)
# and wraps that in a .vstpreset file with an Info chunk naming the preset. No preset byte is
# written by hand, so the presets cannot disagree with the module's state. vdpreset runs as
# vdmoduleinfo does (cmake/install.cmake): natively, under a cross build's emulator, or, in
# the Windows build, the Windows program under Wine; a build that can run neither has no
# presets. The files are the same bytes on every platform.
#
# `cmake --install` puts them in VD_PRESET_INSTALL_DIR (install component `presets`), by
# default the folder beside the bundle's install that hosts scan:
#   ~/.vst3 (Linux, the user's)       ~/.vst3/presets/Quintare/Vardane overdrive example
#   PREFIX/lib/vst3 (/usr, /usr/local) PREFIX/share/vst3/presets/Quintare/... (also relative)
#   Windows, the user's               %USERPROFILE%\Documents\VST3 Presets\Quintare\...
#   Windows, %CommonProgramFiles%\VST3 %PROGRAMDATA%\VST3 Presets\Quintare\...
#   macOS, ~/Library/Audio/Plug-Ins/VST3   ~/Library/Audio/Presets/Quintare/...
#   macOS, /Library/Audio/Plug-Ins/VST3    /Library/Audio/Presets/Quintare/...
# The default follows VD_VST3_INSTALL_DIR until VD_PRESET_INSTALL_DIR is set by hand.
include(${CMAKE_CURRENT_LIST_DIR}/preset_folder.cmake)

# The factory's vendor and the processor class's name; tests/tools checks them against the
# factory's answers.
set(VD_PRESET_COMPANY "Quintare" CACHE INTERNAL "")
set(VD_PRESET_PLUGIN_NAME "Vardane overdrive example" CACHE INTERNAL "")
vd_preset_folder_name(vd_preset_folder "${VD_PRESET_COMPANY}" "${VD_PRESET_PLUGIN_NAME}")

# The list itself (VD_FACTORY_PRESETS) is in cmake/factory_presets.cmake.

cmake_path(SET vd_vst3_dir NORMALIZE "${VD_VST3_INSTALL_DIR}")
string(REGEX REPLACE "/$" "" vd_vst3_dir "${vd_vst3_dir}")
if(vd_vst3_dir MATCHES "^(.*/)?lib/vst3$")
    # Also a folder relative to the install prefix, as the packages give: lib/vst3.
    set(vd_default_preset_dir "${CMAKE_MATCH_1}share/vst3/presets/${vd_preset_folder}")
elseif(WIN32 AND DEFINED ENV{CommonProgramFiles} AND DEFINED ENV{PROGRAMDATA}
       AND vd_vst3_dir STREQUAL "$ENV{CommonProgramFiles}/VST3")
    file(TO_CMAKE_PATH "$ENV{PROGRAMDATA}/VST3 Presets/${vd_preset_folder}" vd_default_preset_dir)
elseif(WIN32 AND DEFINED ENV{USERPROFILE})
    file(TO_CMAKE_PATH "$ENV{USERPROFILE}/Documents/VST3 Presets/${vd_preset_folder}"
         vd_default_preset_dir)
elseif(APPLE AND vd_vst3_dir STREQUAL "/Library/Audio/Plug-Ins/VST3")
    set(vd_default_preset_dir "/Library/Audio/Presets/${vd_preset_folder}")
elseif(APPLE AND DEFINED ENV{HOME})
    set(vd_default_preset_dir "$ENV{HOME}/Library/Audio/Presets/${vd_preset_folder}")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(vd_default_preset_dir "$ENV{HOME}/.vst3/presets/${vd_preset_folder}")
else()
    set(vd_default_preset_dir "${CMAKE_INSTALL_PREFIX}/share/vst3/presets/${vd_preset_folder}")
endif()
if(NOT DEFINED VD_PRESET_INSTALL_DIR OR VD_PRESET_INSTALL_DIR STREQUAL "${VD_PRESET_DIR_DERIVED}")
    set(VD_PRESET_INSTALL_DIR "${vd_default_preset_dir}" CACHE PATH
        "Folder that cmake --install puts the factory presets in (component presets); follows VD_VST3_INSTALL_DIR unless set"
        FORCE)
endif()
# A value given with -D keeps its own; this only gives it the type of a path.
set(VD_PRESET_INSTALL_DIR "${VD_PRESET_INSTALL_DIR}" CACHE PATH
    "Folder that cmake --install puts the factory presets in (component presets); follows VD_VST3_INSTALL_DIR unless set")
set(VD_PRESET_DIR_DERIVED "${vd_default_preset_dir}" CACHE INTERNAL "")

if(NOT TARGET vdpreset OR NOT vd_moduleinfo_can_run)
    message(STATUS "no factory presets in this build: vdpreset cannot run in it")
    return()
endif()

set(VD_FACTORY_PRESET_DIR ${CMAKE_BINARY_DIR}/presets CACHE INTERNAL "")
set(vd_preset_files)
list(LENGTH VD_FACTORY_PRESETS vd_n)
math(EXPR vd_last "${vd_n} - 1")
foreach(i RANGE 0 ${vd_last} 4)
    math(EXPR i1 "${i} + 1")
    math(EXPR i2 "${i} + 2")
    math(EXPR i3 "${i} + 3")
    list(GET VD_FACTORY_PRESETS ${i} name)
    list(GET VD_FACTORY_PRESETS ${i1} drive)
    list(GET VD_FACTORY_PRESETS ${i2} tone)
    list(GET VD_FACTORY_PRESETS ${i3} volume)
    set(file ${VD_FACTORY_PRESET_DIR}/${name}.vstpreset)
    add_custom_command(
        OUTPUT ${file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VD_FACTORY_PRESET_DIR}
        COMMAND ${vd_moduleinfo_runner} $<TARGET_FILE:vdpreset> write ${VD_BUNDLE_DIR} ${file}
            --set Drive=${drive} --set Tone=${tone} --set Volume=${volume} --name ${name}
        DEPENDS vdpreset vd_overdrive_demo
        COMMENT "Writing the factory preset \"${name}\" from the state of vd_overdrive_demo"
        VERBATIM)
    list(APPEND vd_preset_files ${file})
endforeach()
add_custom_target(vd_factory_presets ALL DEPENDS ${vd_preset_files})
set(VD_FACTORY_PRESET_FILES ${vd_preset_files} CACHE INTERNAL "")

install(FILES ${vd_preset_files} DESTINATION "${VD_PRESET_INSTALL_DIR}" COMPONENT presets)
