# The robustness suite of the real Launcher.exe under Wine, registered in the
# host build: one test per group of cases and configuration, in the prefixes
# of the Wine bench (launcher_wine_prefix, ../CMakeLists.txt) and under their
# RESOURCE_LOCKs.  The 32-bit Launcher.exe runs on a 64-bit and on a 32-bit
# Windows, its 64-bit build on a 64-bit one.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ROBUSTNESS_SUITE ${CMAKE_CURRENT_LIST_DIR}/robustness_suite.py)
file(GLOB robustness_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${robustness_sources})
execute_process(COMMAND ${Python3_EXECUTABLE} ${ROBUSTNESS_SUITE} list
                OUTPUT_VARIABLE robustness_group_list RESULT_VARIABLE robustness_list_result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT robustness_list_result EQUAL 0)
  message(FATAL_ERROR "could not list the robustness groups: ${robustness_group_list}")
endif()
string(REPLACE "\n" ";" robustness_groups "${robustness_group_list}")

# test name prefix | prefix bits | launcher
set(robustness_configs "robust64|64|${LAUNCHER_WIN32_DIR}/Launcher.exe"
                       "robust32|32|${LAUNCHER_WIN32_DIR}/Launcher.exe"
                       "robust64_build64|64|${LAUNCHER_WIN64_DIR}/Launcher.exe")
foreach(config IN LISTS robustness_configs)
  string(REPLACE "|" ";" config "${config}")
  list(GET config 0 test_prefix)
  list(GET config 1 bits)
  list(GET config 2 launcher)
  foreach(group IN LISTS robustness_groups)
    launcher_wine_prefix(${bits} prefix fixture)
    add_test(NAME ${test_prefix}.${group}
             COMMAND ${Python3_EXECUTABLE} ${ROBUSTNESS_SUITE} run
                     --prefix ${prefix} --launcher ${launcher}
                     --helpers ${LAUNCHER_WIN32_DIR}/helpers ${group})
    # 77: this machine cannot put the fault in place (a read-only file for
    # root needs the immutable attribute).
    set_tests_properties(${test_prefix}.${group} PROPERTIES
                         FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture}
                         TIMEOUT 240 SKIP_RETURN_CODE 77 LABELS "wine;robustness")
  endforeach()
endforeach()
