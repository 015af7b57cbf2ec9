# The probe that asks Wine's upper-casing of every unit (see tests.cmake).
add_executable(case_probe ${CMAKE_CURRENT_LIST_DIR}/case_probe.cpp)
target_compile_definitions(case_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_compile_options(case_probe PRIVATE ${LAUNCHER_WARNINGS})
target_link_options(case_probe PRIVATE -municode -static -static-libgcc -static-libstdc++)
set_target_properties(case_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
