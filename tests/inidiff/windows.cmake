# The probe that asks the real INI reader under Wine what it returns for the
# corpus (see tests.cmake for how it is run).
add_executable(inidiff_probe ${CMAKE_CURRENT_LIST_DIR}/inidiff_probe.cpp)
target_compile_definitions(inidiff_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_compile_options(inidiff_probe PRIVATE ${LAUNCHER_WARNINGS})
target_link_options(inidiff_probe PRIVATE -municode -static -static-libgcc -static-libstdc++)
# The launcher's own reads of Launcher.ini, on the real reader.
target_link_libraries(inidiff_probe PRIVATE launcher_logic launcher_platform)
set_target_properties(inidiff_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
