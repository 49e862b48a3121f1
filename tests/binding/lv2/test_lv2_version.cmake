# The LV2 version rule of cmake/lv2_version.cmake as a table: each version's two numbers, the
# versions it refuses, and that every release in the list, which is in release order, compares
# greater as (minor, micro) than every one before it, and than 3.0 (what 1.3.0.1 was given
# before the rule). Run with cmake -P; a failed row is printed and the script fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/lv2_version.cmake)

# version, then lv2:minorVersion and lv2:microVersion; in release order.
set(releases
    "1.0"             2000 0
    "1.3.0"           2006 0
    "1.3.0.1"         2006 1
    "1.3.0.2"         2006 2
    "1.3.0.999"       2006 999
    "1.3.1"           2006 1000
    "1.3.1.1"         2006 1001
    "1.3.999.999"     2006 999999
    "1.4.0.0"         2008 0
    "1.10.0.0"        2020 0
    "1.999.999.999"   3998 999999
    "2.0.0.0"         4000 0
    "2.1.0.3"         4002 3
    "999.999.999.999" 1999998 999999)
# What is not a version this rule can map, and the start of the message for each.
set(refused
    "1.1000.0.0" "\"1.1000.0.0\": each number must be below 1000"
    "1.3.0.1000" "\"1.3.0.1000\": each number must be below 1000"
    "1000.0"     "\"1000.0\": each number must be below 1000"
    "1"          "\"1\" is not MAJOR.MINOR"
    "1.3.0.1.2"  "\"1.3.0.1.2\" is not MAJOR.MINOR"
    "1.3-rc1"    "\"1.3-rc1\" is not MAJOR.MINOR"
    ""           "\"\" is not MAJOR.MINOR")

set(failures 0)
set(previous_minor 3)
set(previous_micro 0)
set(previous "1.3.0.1 as published before")
list(LENGTH releases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
    math(EXPR i1 "${i} + 1")
    math(EXPR i2 "${i} + 2")
    list(GET releases ${i} version)
    list(GET releases ${i1} want_minor)
    list(GET releases ${i2} want_micro)
    vd_lv2_version("${version}" minor micro error)
    if(NOT error STREQUAL "" OR NOT minor EQUAL want_minor OR NOT micro EQUAL want_micro)
        message("FAIL ${version}: got ${minor}.${micro} (${error}), want ${want_minor}.${want_micro}")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    math(EXPR odd "${minor} % 2")
    if(odd)
        message("FAIL ${version}: minor version ${minor} is odd (a development build)")
        math(EXPR failures "${failures} + 1")
    endif()
    if(NOT (minor GREATER previous_minor OR
            (minor EQUAL previous_minor AND micro GREATER previous_micro)))
        message("FAIL ${version} (${minor}.${micro}) does not compare greater than "
                "${previous} (${previous_minor}.${previous_micro})")
        math(EXPR failures "${failures} + 1")
    endif()
    message("ok ${version} -> ${minor}.${micro}")
    set(previous_minor ${minor})
    set(previous_micro ${micro})
    set(previous ${version})
endforeach()

list(LENGTH refused n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR i1 "${i} + 1")
    list(GET refused ${i} version)
    list(GET refused ${i1} want)
    vd_lv2_version("${version}" minor micro error)
    string(FIND "${error}" "${want}" at)
    if(NOT at EQUAL 0 OR NOT minor STREQUAL "")
        message("FAIL \"${version}\": got \"${minor}.${micro}\" (${error}), want the error \"${want}\"")
        math(EXPR failures "${failures} + 1")
    else()
        message("ok \"${version}\" refused: ${error}")
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} row(s) of the LV2 version table failed")
endif()
