# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu toolchain
# (g++-aarch64-linux-gnu), tests run under user-mode emulation (qemu-user).
#
# GCC contracts a*b+c into a fused multiply-add by default on aarch64; the project's
# -ffp-contract=off (cmake/warnings.cmake) is what keeps the bits equal to x86-64's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VD_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VD_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VD_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VD_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run every target executable through this; -L points the
# emulated dynamic loader at the target's libc and libstdc++.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/${VD_CROSS_TRIPLE})
