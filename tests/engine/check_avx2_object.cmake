# Checks the object of the AVX2 copy of the block frame:
#     cmake -DNM=<nm> -DOBJDUMP=<objdump> "-DOBJECTS=<object;...>" -P check_avx2_object.cmake
# - Every symbol it defines for the linker is one of the two entry points. Anything else (an
#   out-of-line copy of an inline function of the chain, say) could be picked by the linker in
#   place of the baseline copy and run AVX2 instructions on a processor without them.
# - It uses XMM registers only: no YMM register, whose spills need a stack aligned to 32 bytes
#   (which 64-bit Windows does not give), and no fused multiply-add.
foreach(var NM OBJDUMP OBJECTS)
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
        if(name MATCHES "plugin_frame_(steady|moving)_avx2")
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
    if(code MATCHES "%ymm[0-9]+")
        message(FATAL_ERROR "check_avx2_object: ${object} uses YMM registers")
    endif()
    if(code MATCHES "vf(n)?m(add|sub)")
        message(FATAL_ERROR "check_avx2_object: ${object} has fused multiply-adds")
    endif()
    if(NOT code MATCHES "vmulps")
        message(FATAL_ERROR "check_avx2_object: ${object} holds no VEX-encoded arithmetic")
    endif()
endforeach()
if(NOT found_entries EQUAL 2)
    message(FATAL_ERROR "check_avx2_object: ${found_entries} entry points found, 2 expected")
endif()
message(STATUS "check_avx2_object: two entry points, XMM only, no fused multiply-adds")
