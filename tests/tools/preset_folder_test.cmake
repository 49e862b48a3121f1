# cmake -P: the preset folder rule of cmake/preset_folder.cmake on names with every character
# it replaces, and on ours.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/preset_folder.cmake)

set(cases
    "Quintare" "Vardane overdrive example" "Quintare/Vardane overdrive example"
    "A/B" "C:D" "A_B/C_D"
    "back\\slash" "star*quest?" "back_slash/star_quest_"
    "<less>" "pipe|line" "_less_/pipe_line"
    "Ünïcode & co." "Name (x64) v1.0" "Ünïcode & co./Name (x64) v1.0")
list(LENGTH cases n)
math(EXPR last "${n} - 1")
set(failed 0)
foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET cases ${i} company)
    list(GET cases ${j} plugin)
    list(GET cases ${k} expected)
    vd_preset_folder_name(got "${company}" "${plugin}")
    if(NOT got STREQUAL expected)
        message(SEND_ERROR "\"${company}\" \"${plugin}\": got \"${got}\", expected \"${expected}\"")
        set(failed 1)
    endif()
endforeach()
if(NOT failed)
    message(STATUS "preset folder names: ${n} values, all as expected")
endif()
