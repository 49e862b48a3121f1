# How the build runs a program it has just built for the target (vdmoduleinfo, vdpreset,
# vdlv2ttl): natively; in a cross build under its emulator (CMAKE_CROSSCOMPILING_EMULATOR,
# qemu-user for aarch64); in the Windows build, the Windows program under Wine
# (scripts/wine-step.sh). VD_BUILD_CAN_RUN is FALSE in a cross build that has neither, and
# VD_BUILD_RUNNER the command to put before the program (empty when native).
# Included by the top-level CMakeLists.txt after project().
set(VD_BUILD_CAN_RUN FALSE)
set(VD_BUILD_RUNNER "")
if(NOT CMAKE_CROSSCOMPILING)
    set(VD_BUILD_CAN_RUN TRUE)
elseif(WIN32)
    find_program(VD_WINE wine)
    if(VD_WINE)
        set(VD_BUILD_RUNNER bash ${PROJECT_SOURCE_DIR}/scripts/wine-step.sh)
        set(VD_BUILD_CAN_RUN TRUE)
    endif()
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    set(VD_BUILD_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(VD_BUILD_CAN_RUN TRUE)
endif()
