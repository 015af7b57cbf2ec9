# The probe that runs the launcher's reads through the real INI reader under
# Wine (see tests.cmake for how it is run).
add_executable(checker_reads_probe ${CMAKE_CURRENT_LIST_DIR}/reads_probe.cpp
                                   ${CMAKE_SOURCE_DIR}/src/checker/rules/reads.cpp)
target_include_directories(checker_reads_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(checker_reads_probe PRIVATE ${LAUNCHER_WARNINGS})
target_link_libraries(checker_reads_probe PRIVATE launcher_logic launcher_platform shell32 user32
                                                  advapi32)
target_link_options(checker_reads_probe PRIVATE -municode -static -static-libgcc -static-libstdc++)
set_target_properties(checker_reads_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
