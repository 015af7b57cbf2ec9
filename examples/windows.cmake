# The programs of the example bundle that `make demo` lays out, built with the
# 32-bit Launcher.exe into ${CMAKE_BINARY_DIR}/examples/: two demo patch
# installers from one source, and the watcher that notes the boxes a user
# answers.
set(EXAMPLES_OUTPUT_DIR ${CMAKE_BINARY_DIR}/examples)
set(EXAMPLES_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

function(add_example_program name source)
  add_executable(${name} ${source})
  # helper_common.h: the record of a patch's run, options, UTF-8.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine/helpers)
  target_compile_definitions(${name} PRIVATE ${EXAMPLES_DEFINITIONS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  # Console programs that need no MinGW DLLs, so a copy runs from any folder.
  target_link_options(${name} PRIVATE -municode -static -static-libgcc -static-libstdc++)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${EXAMPLES_OUTPUT_DIR})
endfunction()

# The patch of the application: 0 when Marrowfen 9 is installed, else 1642.
add_example_program(mf9upd ${CMAKE_CURRENT_LIST_DIR}/demo-patch/demo_patch.cpp)
target_compile_definitions(mf9upd PRIVATE "DEMO_PATCH_TITLE=L\"Marrowfen 9 Update 9.0.4\""
                                          "DEMO_PATCH_UNINSTALL_KEY=L\"MarrowfenSuite9\"")
target_link_libraries(mf9upd PRIVATE advapi32)

# The patch of a shared runtime whose files are in use: 3010.
add_example_program(sharedrt ${CMAKE_CURRENT_LIST_DIR}/demo-patch/demo_patch.cpp)
target_compile_definitions(sharedrt PRIVATE "DEMO_PATCH_TITLE=L\"Shared Runtime 3 Update 3.2.1\""
                                            DEMO_PATCH_NEEDS_RESTART)

add_example_program(box_watcher ${CMAKE_CURRENT_LIST_DIR}/demo-tools/box_watcher.cpp)
target_link_libraries(box_watcher PRIVATE user32)
