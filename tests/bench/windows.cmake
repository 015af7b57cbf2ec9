# The Windows programs of the benchmark (tests/bench/run-bench.sh), beside the
# helpers of the Wine bench in ${CMAKE_BINARY_DIR}/helpers/.
set(BENCH_HELPER_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# Windowed, as Launcher.exe is: a console program would hand its console to
# the patches it starts and spare them the cost of one of their own.
add_executable(direct_runner WIN32 ${CMAKE_CURRENT_LIST_DIR}/direct_runner.cpp)
target_compile_definitions(direct_runner PRIVATE ${BENCH_HELPER_DEFINITIONS})
target_compile_options(direct_runner PRIVATE -Wall -Wextra)
target_link_options(direct_runner PRIVATE -municode -mwindows -static -static-libgcc
                    -static-libstdc++)
target_link_libraries(direct_runner PRIVATE shell32 user32)
set_target_properties(direct_runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)

add_executable(ini_floor WIN32 ${CMAKE_CURRENT_LIST_DIR}/ini_floor.cpp)
target_compile_definitions(ini_floor PRIVATE ${BENCH_HELPER_DEFINITIONS})
target_compile_options(ini_floor PRIVATE -Wall -Wextra)
target_link_options(ini_floor PRIVATE -municode -mwindows -static -static-libgcc
                    -static-libstdc++)
target_link_libraries(ini_floor PRIVATE shell32)
set_target_properties(ini_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)

add_executable(stopwatch ${CMAKE_CURRENT_LIST_DIR}/stopwatch.cpp)
target_include_directories(stopwatch PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine/helpers)
target_compile_definitions(stopwatch PRIVATE ${BENCH_HELPER_DEFINITIONS})
target_compile_options(stopwatch PRIVATE -Wall -Wextra)
target_link_options(stopwatch PRIVATE -municode -static -static-libgcc -static-libstdc++)
target_link_libraries(stopwatch PRIVATE psapi)
set_target_properties(stopwatch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
