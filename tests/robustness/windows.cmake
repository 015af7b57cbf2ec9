# The Windows helper of the robustness suite, beside those of the Wine bench
# in ${CMAKE_BINARY_DIR}/helpers/, whose shared header it uses.
add_executable(log_holder ${CMAKE_CURRENT_LIST_DIR}/log_holder.cpp)
target_include_directories(log_holder PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine/helpers)
target_compile_definitions(log_holder PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                              _WIN32_WINNT=0x0A00)
target_compile_options(log_holder PRIVATE -Wall -Wextra)
target_link_options(log_holder PRIVATE -municode -static -static-libgcc -static-libstdc++)
set_target_properties(log_holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
