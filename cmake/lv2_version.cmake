# The LV2 plug-in's version from the project's. LV2 gives a plug-in two numbers only,
# lv2:minorVersion and lv2:microVersion (the major version is the URI, which stays), and an odd
# minor version marks a development build that hosts flag to users. The project's four numbers
# A.B.C.D, each below 1000, map to
#   lv2:minorVersion = 2 * (1000 * A + B)    always even
#   lv2:microVersion = 1000 * C + D
# so every release, the fourth number counted, has a version of its own, and a later release
# always compares greater as (minor, micro): 1.3.0.1 -> 2006.1, 1.3.0.2 -> 2006.2,
# 1.3.1.0 -> 2006.1000, 1.4.0.0 -> 2008.0, 2.0.0.0 -> 4000.0. Every such version is also above
# 3.0, which 1.3.0.1 was given before this rule. A missing third or fourth number counts as 0.

# vd_lv2_version(VERSION MINOR_VAR MICRO_VAR ERROR_VAR): sets the two numbers, or ERROR_VAR to
# why VERSION cannot be mapped (ERROR_VAR is empty on success).
function(vd_lv2_version version minor_var micro_var error_var)
    set(${minor_var} "" PARENT_SCOPE)
    set(${micro_var} "" PARENT_SCOPE)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?$")
        set(${error_var} "\"${version}\" is not MAJOR.MINOR[.PATCH[.TWEAK]]" PARENT_SCOPE)
        return()
    endif()
    set(numbers "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_4}" "${CMAKE_MATCH_6}")
    set(values "")
    foreach(n IN LISTS numbers)
        if(n STREQUAL "")
            set(n 0)
        endif()
        string(REGEX REPLACE "^0+([0-9])" "\\1" n "${n}")
        string(LENGTH "${n}" digits)
        if(digits GREATER 3)
            set(${error_var} "\"${version}\": each number must be below 1000, not ${n}"
                PARENT_SCOPE)
            return()
        endif()
        list(APPEND values ${n})
    endforeach()
    list(GET values 0 a)
    list(GET values 1 b)
    list(GET values 2 c)
    list(GET values 3 d)
    math(EXPR minor "2 * (1000 * ${a} + ${b})")
    math(EXPR micro "1000 * ${c} + ${d}")
    set(${minor_var} ${minor} PARENT_SCOPE)
    set(${micro_var} ${micro} PARENT_SCOPE)
    set(${error_var} "" PARENT_SCOPE)
endfunction()
