# Sanitizer and fuzzing builds.
#
# VD_SANITIZE instruments every target of the build, the plug-in module included:
#   ""       nothing (the default)
#   address  AddressSanitizer and UndefinedBehaviorSanitizer (with float-cast-overflow, which
#            g++ leaves out of "undefined"), no recovery: the first finding ends the program
#   thread   ThreadSanitizer
# A sanitized module needs the sanitizer runtime, which only a sanitized executable provides
# (every test executable of such a build is one). With g++ the module then also lists the
# sanitizer runtimes as dependencies beside libc and libm: a check of the module's
# dependencies reads VD_SANITIZE and allows them (or skips) when it is not empty.
#
# VD_FUZZ (clang only, implies VD_SANITIZE=address) adds libFuzzer's coverage instrumentation
# to every target and links the targets in tests/fuzz with libFuzzer's driver. Without it the
# same targets are linked with a replay driver that runs their seed corpus, in every build.
# clang links the sanitizer runtime into executables only, so a clang-sanitized module keeps
# undefined references and cannot pass the module's --no-undefined link: the fuzz build
# builds the fuzz targets (against the static libraries) and nothing else.

set(VD_SANITIZE "" CACHE STRING "Sanitizer instrumentation: empty, address or thread")
set_property(CACHE VD_SANITIZE PROPERTY STRINGS "" address thread)
option(VD_FUZZ "Build the fuzz targets with libFuzzer (clang; implies VD_SANITIZE=address)" OFF)
set(VD_FUZZ_SECONDS 60 CACHE STRING "Length of each bounded fuzz run in CTest, in seconds")

if(VD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VD_FUZZ needs clang (libFuzzer); CMAKE_CXX_COMPILER is "
                            "${CMAKE_CXX_COMPILER_ID}")
    endif()
    if(VD_SANITIZE STREQUAL "")
        set(VD_SANITIZE address CACHE STRING "" FORCE)
    elseif(NOT VD_SANITIZE STREQUAL "address")
        message(FATAL_ERROR "VD_FUZZ runs with VD_SANITIZE=address, not '${VD_SANITIZE}'")
    endif()
endif()

if(VD_SANITIZE STREQUAL "address")
    set(VD_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow)
    add_compile_options(${VD_SANITIZER_FLAGS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(${VD_SANITIZER_FLAGS})
elseif(VD_SANITIZE STREQUAL "thread")
    set(VD_SANITIZER_FLAGS -fsanitize=thread)
    add_compile_options(${VD_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${VD_SANITIZER_FLAGS})
elseif(NOT VD_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VD_SANITIZE must be empty, address or thread, not '${VD_SANITIZE}'")
endif()

if(VD_FUZZ)
    # Coverage feedback from all the code under test, not only from the fuzz targets.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT VD_SANITIZE STREQUAL "")
    message(STATUS "Sanitizers: ${VD_SANITIZE}; libFuzzer: ${VD_FUZZ}")
endif()
