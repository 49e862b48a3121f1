# The bundle's moduleinfo.json and the install rule. Included at the end of
# binding/vst3/CMakeLists.txt, once the module target and VD_BUNDLE_DIR exist.
#
# moduleinfo.json (Contents/Resources) repeats the factory's class data so that a host can
# list the classes without loading the binary. It is written after every link by loading the
# built module (tools/vdhost/vdmoduleinfo) and asking its factory, so it cannot disagree with
# what the factory answers; tests/tools checks the two again, without that code. A cross build
# runs the step under its emulator, and leaves the file out when it has none. The Windows build
# runs the Windows program under Wine (scripts/wine-step.sh: in the Wine session the build runs
# in, else in one of its own), so that the file comes from the DLL's own factory.
if(NOT TARGET vd_overdrive_demo)
    return()
endif()

# How the build runs vdmoduleinfo: natively, under the cross build's emulator, or under Wine
# (cmake/build_runner.cmake).
set(vd_moduleinfo_can_run ${VD_BUILD_CAN_RUN})
set(vd_moduleinfo_runner ${VD_BUILD_RUNNER})

if(TARGET vdmoduleinfo AND vd_moduleinfo_can_run)
    set(VD_MODULEINFO ${VD_BUNDLE_DIR}/Contents/Resources/moduleinfo.json CACHE INTERNAL "")
    add_custom_command(
        OUTPUT ${VD_MODULEINFO}
        COMMAND ${vd_moduleinfo_runner} $<TARGET_FILE:vdmoduleinfo> ${VD_BUNDLE_DIR} ${VD_MODULEINFO}
        DEPENDS vdmoduleinfo vd_overdrive_demo
        COMMENT "Writing moduleinfo.json from the factory of vd_overdrive_demo"
        VERBATIM)
    add_custom_target(vd_moduleinfo ALL DEPENDS ${VD_MODULEINFO})
else()
    message(STATUS "no moduleinfo.json for this bundle: vdmoduleinfo cannot run in this build")
endif()

# `cmake --install <build>` copies the whole bundle folder into VD_VST3_INSTALL_DIR, where
# hosts look for VST 3 modules: by default the user's own folder (~/.vst3 on Linux), so that no
# root rights are needed. For every user: -DVD_VST3_INSTALL_DIR=/usr/local/lib/vst3 (or
# /usr/lib/vst3, the distribution's folder), then install as root.
if(WIN32)
    if(DEFINED ENV{LOCALAPPDATA})
        file(TO_CMAKE_PATH "$ENV{LOCALAPPDATA}/Programs/Common/VST3" vd_default_vst3_dir)
    else()
        set(vd_default_vst3_dir "${CMAKE_INSTALL_PREFIX}/VST3")
    endif()
elseif(APPLE AND DEFINED ENV{HOME})
    set(vd_default_vst3_dir "$ENV{HOME}/Library/Audio/Plug-Ins/VST3")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(vd_default_vst3_dir "$ENV{HOME}/.vst3")
else()
    set(vd_default_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
endif()
set(VD_VST3_INSTALL_DIR "${vd_default_vst3_dir}" CACHE PATH
    "Folder that cmake --install puts vd_overdrive_demo.vst3 in (~/.vst3 by default; /usr/local/lib/vst3 or /usr/lib/vst3 for every user)")

# The Linux and Windows module is installed as the target it is, so that `cmake --install
# --strip` (and the packages) strip it; the rest of the bundle folder is copied as it stands.
# A relative folder is taken from the install prefix (the packages use lib/vst3 under /usr).
if(APPLE)
    install(DIRECTORY ${VD_BUNDLE_DIR} DESTINATION ${VD_VST3_INSTALL_DIR} USE_SOURCE_PERMISSIONS
        COMPONENT plugin)
else()
    get_filename_component(vd_bundle_name ${VD_BUNDLE_DIR} NAME)
    file(RELATIVE_PATH vd_bundle_binary_rel ${VD_BUNDLE_DIR} ${VD_BUNDLE_BINARY_DIR})
    install(DIRECTORY ${VD_BUNDLE_DIR} DESTINATION ${VD_VST3_INSTALL_DIR} USE_SOURCE_PERMISSIONS
        COMPONENT plugin
        REGEX "/${vd_bundle_binary_rel}/${VD_MODULE_NAME}\\.(so|vst3)$" EXCLUDE)
    install(TARGETS vd_overdrive_demo
        LIBRARY DESTINATION ${VD_VST3_INSTALL_DIR}/${vd_bundle_name}/${vd_bundle_binary_rel}
        COMPONENT plugin)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
