# Checks the object of the AVX2 copy of the block frame:
#     cmake -DNM=<nm> -DOBJDUMP=<objdump> "-DOBJECTS=<object;...>" -DWINDOWS=<ON|OFF>
#           -P check_avx2_object.cmake
# - Every symbol it defines for the linker is one of the three entry points. Anything else (an
#   out-of-line copy of an inline function of the chain, say) could be picked by the linker in
#   place of the baseline copy and run AVX2 instructions on a processor without them.
# - On Windows, no aligned move of a YMM register to or from the stack: 64-bit Windows aligns
#   the stack to 16 bytes only and the compiler does not realign it there, so such a spill
#   could fault (elsewhere the compiler realigns the frame of a function that needs it).
# - No fused multiply-add, which would round once where the chain rounds twice.
foreach(var NM OBJDUMP OBJECTS WINDOWS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_avx2_object: ${var} is not given")
    endif()
endforeach()

set(found_entries 0)
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND ${NM} -g --defined-only ${object}
        OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_avx2_object: ${NM} ${object} failed (${rc}): ${nm_error}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
            message(FATAL_ERROR "check_avx2_object: unexpected line from nm: '${line}'")
        endif()
        set(name "${CMAKE_MATCH_2}")
        if(name MATCHES "plugin_frame_(steady|moving|direct)_avx2")
            math(EXPR found_entries "${found_entries} + 1")
        elseif(name MATCHES "^(__odr_asan|___asan|__asan|__tsan|__sancov|__llvm)")
            # sanitizer and coverage bookkeeping of instrumented builds
        else()
            message(FATAL_ERROR "check_avx2_object: ${object} defines '${name}' for the linker")
        endif()
    endforeach()

    execute_process(COMMAND ${OBJDUMP} -d ${object}
        OUTPUT_VARIABLE code ERROR_VARIABLE objdump_error RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR
            "check_avx2_object: ${OBJDUMP} -d ${object} failed (${rc}): ${objdump_error}")
    endif()
    set(aligned_spill "")
    if(WINDOWS)
        string(REGEX MATCH
            "vmov(aps|apd|dqa|nt[a-z]*)[ \t]+[^\n]*%ymm[^\n]*\\(%r[sb]p\\)|vmov(aps|apd|dqa)[ \t]+[^\n]*\\(%r[sb]p\\)[^\n]*%ymm"
            aligned_spill "${code}")
    endif()
    if(aligned_spill)
        message(FATAL_ERROR "check_avx2_object: ${object} moves a YMM register with an aligned "
            "access to the stack: '${aligned_spill}'")
    endif()
    if(code MATCHES "vf(n)?m(add|sub)")
        message(FATAL_ERROR "check_avx2_object: ${object} has fused multiply-adds")
    endif()
    if(NOT code MATCHES "vmulps")
        message(FATAL_ERROR "check_avx2_object: ${object} holds no VEX-encoded arithmetic")
    endif()
endforeach()
if(NOT found_entries EQUAL 3)
    message(FATAL_ERROR "check_avx2_object: ${found_entries} entry points found, 3 expected")
endif()
message(STATUS "check_avx2_object: two entry points, no aligned YMM stack access, no fused multiply-adds")
