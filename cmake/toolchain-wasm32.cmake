# The engine as a WebAssembly module, with Debian's clang 14 and wasm-ld (lld-14). The headers
# of the C and C++ libraries come from wasi-libc and libc++-14-dev-wasm32; the module links
# none of their code (binding/wasm/CMakeLists.txt) and imports nothing.
#
# CMake knows no WebAssembly system: "Generic" keeps it from assuming a Unix one. The top-level
# CMakeLists.txt sees VD_WASM and builds only the engine, the parameter layer and the binding.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VD_WASM ON)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# The compiler checks link a program, which needs a C library's start files: build a static
# library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
