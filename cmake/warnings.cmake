# Warning and floating-point flags shared by every target.
#
# -ffp-contract=off is not optional: every sample path is defined as a sequence of separately
# rounded single-precision operations, and a contracted a*b+c (FMA) changes the last bits.
set(VD_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion
    -Wcast-align -Wundef -Wimplicit-fallthrough -Wmissing-declarations -Wformat=2
    -Wnull-dereference
    # The fast block frame passes 32-byte vectors between its own functions, all of them
    # internal to the including file; how such a vector is passed without AVX concerns no
    # other code.
    -Wno-psabi)

# Every preset that CI runs sets VD_WERROR, the sanitizer and fuzz builds included. It reaches
# only the targets that call vd_target_flags, our own: third-party sources built here (GoogleTest
# from /usr/src) keep their own flags.
option(VD_WERROR "Treat warnings as errors" OFF)
set(VD_ARCH_FLAGS "" CACHE STRING "Extra target-architecture flags (e.g. -march=x86-64-v3)")

function(vd_target_flags target)
    target_compile_options(${target} PRIVATE ${VD_WARNINGS} -ffp-contract=off -fno-fast-math)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
        target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(VD_ARCH_FLAGS)
        separate_arguments(_arch UNIX_COMMAND "${VD_ARCH_FLAGS}")
        target_compile_options(${target} PRIVATE ${_arch})
    endif()
    if(VD_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
