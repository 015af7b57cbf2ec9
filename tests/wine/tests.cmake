# The Wine tests of the real Launcher.exe, registered in the host build.
#
# Fixtures wine_prefix64 and wine_prefix32 create (or reuse) the prefixes at
# LAUNCHER_WINE_PREFIX64/32, each with an Xvfb of its own on a display number
# that Xvfb picks, and end the prefix's processes and the display afterwards.
# Every scenario runs the 32-bit Launcher.exe in both prefixes, and the
# 64-bit build of it in the 64-bit prefix.  Tests of one prefix hold its
# RESOURCE_LOCK, so those of the two prefixes may run side by side.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(WINE_SUITE ${CMAKE_CURRENT_LIST_DIR}/wine_suite.py)
set(WINE_HELPERS_DIR ${LAUNCHER_WIN32_DIR}/helpers)
# The list of scenarios comes from the scenarios themselves.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/scenarios.py)
execute_process(COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} list
                OUTPUT_VARIABLE wine_scenario_list RESULT_VARIABLE wine_list_result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT wine_list_result EQUAL 0)
  message(FATAL_ERROR "could not list the Wine scenarios: ${wine_scenario_list}")
endif()
string(REPLACE "\n" ";" wine_scenario_lines "${wine_scenario_list}")

foreach(bits 64 32)
  set(prefix ${LAUNCHER_WINE_PREFIX${bits}})
  add_test(NAME wine${bits}.prefix_setup
           COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} setup --prefix ${prefix} --arch ${bits})
  set_tests_properties(wine${bits}.prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix${bits}
                       RESOURCE_LOCK wine_prefix${bits} TIMEOUT 300 LABELS wine)
  add_test(NAME wine${bits}.prefix_cleanup
           COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} cleanup --prefix ${prefix})
  set_tests_properties(wine${bits}.prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix${bits}
                       RESOURCE_LOCK wine_prefix${bits} TIMEOUT 120 LABELS wine)

  add_test(NAME wine${bits}.bench_helpers
           COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} helpers --prefix ${prefix}
                   --helpers ${WINE_HELPERS_DIR})
  set_tests_properties(wine${bits}.bench_helpers PROPERTIES FIXTURES_REQUIRED wine_prefix${bits}
                       RESOURCE_LOCK wine_prefix${bits} TIMEOUT 120 LABELS wine)
endforeach()

# name, prefix bits, launcher
set(wine_configs "w64|64|${LAUNCHER_WIN32_DIR}/Launcher.exe|wine64"
                 "w32|32|${LAUNCHER_WIN32_DIR}/Launcher.exe|wine32"
                 "x64|64|${LAUNCHER_WIN64_DIR}/Launcher.exe|wine64_build64")
foreach(line IN LISTS wine_scenario_lines)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 scenario)
  list(GET fields 1 scenario_configs)
  string(REPLACE "," ";" scenario_configs "${scenario_configs}")
  foreach(config IN LISTS wine_configs)
    string(REPLACE "|" ";" config "${config}")
    list(GET config 0 config_name)
    list(GET config 1 bits)
    list(GET config 2 launcher)
    list(GET config 3 test_prefix)
    if(NOT config_name IN_LIST scenario_configs)
      continue()
    endif()
    add_test(NAME ${test_prefix}.${scenario}
             COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} run --prefix ${LAUNCHER_WINE_PREFIX${bits}}
                     --launcher ${launcher} --helpers ${WINE_HELPERS_DIR}
                     --preview $<TARGET_FILE:launcher-check> ${scenario})
    set_tests_properties(${test_prefix}.${scenario} PROPERTIES
                         FIXTURES_REQUIRED wine_prefix${bits} RESOURCE_LOCK wine_prefix${bits}
                         TIMEOUT 240 LABELS wine)
  endforeach()
endforeach()

# The test libraries' export tables, read from the files; no prefix needed.
add_test(NAME wine.util_dll_exports
         COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} exports --helpers ${WINE_HELPERS_DIR})
set_tests_properties(wine.util_dll_exports PROPERTIES TIMEOUT 60 LABELS wine)
