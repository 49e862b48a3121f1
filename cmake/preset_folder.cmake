# The folder of a plug-in's presets below a host's preset folder: COMPANY/PLUGIN-NAME (the
# factory's vendor and the processor class's name), each of the characters \ * ? / : < > |
# replaced by _, so that any name gives exactly two valid folder names on every platform.
# tests/tools/preset_folder_test.cmake checks it.
function(vd_preset_folder_name out company plugin)
    string(REGEX REPLACE "[\\\\*?/:<>|]" "_" company "${company}")
    string(REGEX REPLACE "[\\\\*?/:<>|]" "_" plugin "${plugin}")
    set(${out} "${company}/${plugin}" PARENT_SCOPE)
endfunction()
