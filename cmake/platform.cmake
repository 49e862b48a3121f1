# The Windows and macOS parts of the build. Linux needs nothing here but the module function
# in binding/vst3/CMakeLists.txt.

if(WIN32)
    # M_PI and friends: the MinGW-w64 and MSVC <math.h> define them only on request when the
    # compiler runs in strict ISO mode (CMAKE_CXX_EXTENSIONS OFF); glibc defines them anyway.
    add_compile_definitions(_USE_MATH_DEFINES)
endif()

set(VD_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR}/../binding/vst3/platform)
cmake_path(NORMAL_PATH VD_PLATFORM_DIR)

# The architecture folder of a Windows bundle: Contents/<arch>-win.
function(vd_windows_arch_folder out)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" arch)
    if(arch MATCHES "^(x86_64|amd64|x64)$")
        set(folder x86_64-win)
    elseif(arch MATCHES "^(aarch64|arm64)$")
        set(folder arm64-win)
    elseif(arch MATCHES "^(i.86|x86)$")
        set(folder x86-win)
    else()
        message(FATAL_ERROR "no VST 3 bundle folder known for Windows on ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# A Windows module: a DLL named <target>.vst3 (PREFIX and SUFFIX are set here; the caller sets
# the output folder), built from the entry objects and the binding core, exporting exactly
# what the .def file lists: with a .def file, ld exports nothing else (without one it exports
# every external symbol). -static links the GCC, C++ and thread runtimes into the DLL, so that
# it imports from KERNEL32.dll and msvcrt.dll only.
function(vd_windows_module target def)
    add_library(${target} MODULE $<TARGET_OBJECTS:vd_binding_entry> ${def})
    target_link_libraries(${target} PRIVATE vd_binding_core)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX ".vst3"
        LINK_DEPENDS ${def})
    target_link_options(${target} PRIVATE -static "LINKER:--no-undefined")
endfunction()

# A macOS module: the bundle <folder>/<target>.vst3 with Contents/MacOS/<target> (a Mach-O
# bundle), Contents/Info.plist and Contents/PkgInfo, exporting what `exports` lists. Linked by
# the C driver like the Linux module (no C++ runtime: the sources use neither exceptions nor
# RTTI), against the system library only.
function(vd_macos_module target folder exports)
    add_library(${target} MODULE $<TARGET_OBJECTS:vd_binding_entry>)
    target_link_libraries(${target} PRIVATE vd_binding_core)
    set(VD_BUNDLE_EXECUTABLE ${target})
    set(VD_BUNDLE_NAME ${target})
    set(VD_BUNDLE_IDENTIFIER "com.quintare.${target}")
    set(VD_BUNDLE_VERSION ${PROJECT_VERSION})
    set(plist ${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist)
    configure_file(${VD_PLATFORM_DIR}/Info.plist.in ${plist} @ONLY)
    set_target_properties(${target} PROPERTIES
        BUNDLE TRUE
        BUNDLE_EXTENSION vst3
        MACOSX_BUNDLE_INFO_PLIST ${plist}
        LIBRARY_OUTPUT_DIRECTORY ${folder}
        PREFIX ""
        SUFFIX ""
        LINKER_LANGUAGE C
        LINK_DEPENDS ${exports})
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${exports}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy ${VD_PLATFORM_DIR}/PkgInfo
            $<TARGET_BUNDLE_CONTENT_DIR:${target}>/PkgInfo
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_BUNDLE_CONTENT_DIR:${target}>/Resources
        VERBATIM)
endfunction()
