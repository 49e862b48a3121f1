# The factory presets: the one list that every format's presets are made from (the .vstpreset
# files of cmake/presets.cmake and the C++ table params/factory_presets.h that the other
# bindings read). Included by the top-level CMakeLists.txt before any subdirectory.

# Name, then Drive, Tone and Volume in percent. README.md says what each does. The names are
# also the presets' load keys in the formats that ask for one: keep them across releases.
set(VD_FACTORY_PRESETS
    "Clean"           0   55 100
    "Edge of breakup" 25  55 95
    "Crunch"          50  60 88
    "Lead"            80  48 80
    "Full drive"      100 65 70
    CACHE INTERNAL "")

# Sets OUT to one text per preset, TEMPLATE with <name>, <drive>, <tone> and <volume> replaced
# by the preset's, joined by SEPARATOR.
function(vd_format_factory_presets out template separator)
    list(LENGTH VD_FACTORY_PRESETS n)
    math(EXPR last "${n} - 1")
    set(text "")
    foreach(i RANGE 0 ${last} 4)
        math(EXPR i1 "${i} + 1")
        math(EXPR i2 "${i} + 2")
        math(EXPR i3 "${i} + 3")
        list(GET VD_FACTORY_PRESETS ${i} name)
        list(GET VD_FACTORY_PRESETS ${i1} drive)
        list(GET VD_FACTORY_PRESETS ${i2} tone)
        list(GET VD_FACTORY_PRESETS ${i3} volume)
        string(REPLACE "<name>" "${name}" row "${template}")
        string(REPLACE "<drive>" "${drive}" row "${row}")
        string(REPLACE "<tone>" "${tone}" row "${row}")
        string(REPLACE "<volume>" "${volume}" row "${row}")
        if(i GREATER 0)
            string(APPEND text "${separator}")
        endif()
        string(APPEND text "${row}")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes the C++ table into OUT: one row per preset, the values in data order (Drive, Tone,
# Volume), as plain values.
function(vd_write_factory_preset_header out)
    list(LENGTH VD_FACTORY_PRESETS n)
    math(EXPR VD_FACTORY_PRESET_COUNT "${n} / 4")
    vd_format_factory_presets(VD_FACTORY_PRESET_ROWS
        "    {\"<name>\", {<drive>.0f, <tone>.0f, <volume>.0f}},\n" "")
    configure_file(${PROJECT_SOURCE_DIR}/params/factory_presets.h.in ${out} @ONLY)
endfunction()

# Writes the same table as JSON into OUT, for the web page: an array of
# {"name": ..., "values": [Drive, Tone, Volume]} in plain values.
function(vd_write_factory_preset_json out)
    vd_format_factory_presets(rows
        "  {\"name\": \"<name>\", \"values\": [<drive>, <tone>, <volume>]}" ",\n")
    file(WRITE ${out} "[\n${rows}\n]\n")
endfunction()
