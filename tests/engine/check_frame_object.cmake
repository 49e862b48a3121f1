# Checks the object of one extra copy of the block frame (AVX2 or AVX-512):
#     cmake -DNM=<nm> -DOBJDUMP=<objdump> "-DOBJECTS=<object;...>" -DCOPY=<avx2|avx512>
#           -DWINDOWS=<ON|OFF> -P check_frame_object.cmake
# - Every symbol it defines for the linker is one of the copy's three entry points. Anything else
#   (an out-of-line copy of an inline function of the chain, say) could be picked by the linker
#   in place of the baseline copy and run instructions that the processor may lack.
# - On Windows, no aligned move of a YMM or ZMM register to or from the stack: 64-bit Windows
#   aligns the stack to 16 bytes only and the compiler does not realign it there, so such a
#   spill could fault (elsewhere the compiler realigns the frame of a function that needs it).
# - No fused multiply-add, which would round once where the chain rounds twice.
# - The AVX-512 copy uses registers 16 to 31, which are what it is for.
foreach(var NM OBJDUMP OBJECTS COPY WINDOWS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_frame_object: ${var} is not given")
    endif()
endforeach()
if(NOT COPY MATCHES "^(avx2|avx512)$")
    message(FATAL_ERROR "check_frame_object: unknown copy '${COPY}'")
endif()

set(found_entries 0)
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND ${NM} -g --defined-only ${object}
        OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_frame_object: ${NM} ${object} failed (${rc}): ${nm_error}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
            message(FATAL_ERROR "check_frame_object: unexpected line from nm: '${line}'")
        endif()
        set(name "${CMAKE_MATCH_2}")
        if(name MATCHES "plugin_frame_(steady|moving|direct)_${COPY}([^0-9]|$)")
            math(EXPR found_entries "${found_entries} + 1")
        elseif(name MATCHES "^(__odr_asan|___asan|__asan|__tsan|__sancov|__llvm)")
            # sanitizer and coverage bookkeeping of instrumented builds
        else()
            message(FATAL_ERROR "check_frame_object: ${object} defines '${name}' for the linker")
        endif()
    endforeach()

    execute_process(COMMAND ${OBJDUMP} -d ${object}
        OUTPUT_VARIABLE code ERROR_VARIABLE objdump_error RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR
            "check_frame_object: ${OBJDUMP} -d ${object} failed (${rc}): ${objdump_error}")
    endif()
    set(aligned_spill "")
    if(WINDOWS)
        # vmovaps, vmovapd, vmovdqa (VEX), vmovdqa32 and vmovdqa64 (EVEX), the non-temporal
        # stores, with a wide register on one side and the stack on the other.
        set(aligned "vmov(aps|apd|dqa|dqa32|dqa64|nt[a-z]*)[ \t]+")
        string(REGEX MATCH
            "${aligned}[^\n]*%[yz]mm[^\n]*\\(%r[sb]p\\)|${aligned}[^\n]*\\(%r[sb]p\\)[^\n]*%[yz]mm"
            aligned_spill "${code}")
    endif()
    if(aligned_spill)
        message(FATAL_ERROR "check_frame_object: ${object} moves a YMM or ZMM register with an "
            "aligned access to the stack: '${aligned_spill}'")
    endif()
    if(code MATCHES "vf(n)?m(add|sub)")
        message(FATAL_ERROR "check_frame_object: ${object} has fused multiply-adds")
    endif()
    if(NOT code MATCHES "vmulps")
        message(FATAL_ERROR "check_frame_object: ${object} holds no VEX-encoded arithmetic")
    endif()
    if(COPY STREQUAL "avx512" AND NOT code MATCHES "%[xyz]mm(1[6-9]|2[0-9]|3[01])")
        message(FATAL_ERROR "check_frame_object: ${object} uses no vector register above 15")
    endif()
endforeach()
if(NOT found_entries EQUAL 3)
    message(FATAL_ERROR "check_frame_object: ${found_entries} entry points found, 3 expected")
endif()
message(STATUS "check_frame_object (${COPY}): three entry points, no aligned wide stack access, "
    "no fused multiply-adds")
