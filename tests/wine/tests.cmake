# The Wine tests of the real Launcher.exe, registered in the host build.
#
# The fixture of each prefix (wine_prefix64, wine_prefix64_2, ..., wine_prefix32,
# ...: see ../CMakeLists.txt) creates (or reuses) it, with an Xvfb of its own
# on a display number that Xvfb picks, and ends the prefix's processes and the
# display afterwards.  Every scenario runs the 32-bit Launcher.exe on a 64-bit
# and on a 32-bit Windows, and the 64-bit build of it on a 64-bit Windows,
# each in a prefix of that kind that launcher_wine_prefix deals out.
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

# The first prefix of each kind is made by wineboot; the others are copies of
# it, made before any test uses it (they hold its lock too).
foreach(bits 64 32)
  launcher_wine_prefix_number(${bits} 1 first_prefix first_fixture)
  foreach(number RANGE 1 ${LAUNCHER_WINE_PREFIXES_${bits}})
    launcher_wine_prefix_number(${bits} ${number} prefix fixture)
    if(number EQUAL 1)
      set(suffix "")
      set(copy "")
      set(locks ${fixture})
    else()
      set(suffix "_${number}")
      set(copy --copy-of ${first_prefix})
      set(locks ${fixture} ${first_fixture})
    endif()
    add_test(NAME wine${bits}.prefix_setup${suffix}
             COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} setup --prefix ${prefix} --arch ${bits}
                     ${copy})
    set_tests_properties(wine${bits}.prefix_setup${suffix} PROPERTIES FIXTURES_SETUP ${fixture}
                         RESOURCE_LOCK "${locks}" TIMEOUT 300 LABELS wine)
    if(NOT number EQUAL 1)
      set_tests_properties(wine${bits}.prefix_setup${suffix} PROPERTIES
                           FIXTURES_REQUIRED ${first_fixture})
    endif()
    add_test(NAME wine${bits}.prefix_cleanup${suffix}
             COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} cleanup --prefix ${prefix})
    set_tests_properties(wine${bits}.prefix_cleanup${suffix} PROPERTIES
                         FIXTURES_CLEANUP ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 120
                         LABELS wine)
  endforeach()

  launcher_wine_prefix(${bits} prefix fixture)
  add_test(NAME wine${bits}.bench_helpers
           COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} helpers --prefix ${prefix}
                   --helpers ${WINE_HELPERS_DIR})
  set_tests_properties(wine${bits}.bench_helpers PROPERTIES FIXTURES_REQUIRED ${fixture}
                       RESOURCE_LOCK ${fixture} TIMEOUT 120 LABELS wine)

  # Random bundles and machines of one fixed seed, through the real launcher
  # and the preview (make differential runs as many as asked).
  launcher_wine_prefix(${bits} prefix fixture)
  add_test(NAME wine${bits}.differential
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/differential.py run
                   --prefix ${prefix} --launcher ${LAUNCHER_WIN32_DIR}/Launcher.exe
                   --helpers ${WINE_HELPERS_DIR} --preview $<TARGET_FILE:launcher-check>
                   --seed 24 --cases 30 --out ${CMAKE_CURRENT_BINARY_DIR}/differential${bits})
  set_tests_properties(wine${bits}.differential PROPERTIES FIXTURES_REQUIRED ${fixture}
                       RESOURCE_LOCK ${fixture} TIMEOUT 300 LABELS wine)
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
    launcher_wine_prefix(${bits} prefix fixture)
    add_test(NAME ${test_prefix}.${scenario}
             COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} run --prefix ${prefix}
                     --launcher ${launcher} --helpers ${WINE_HELPERS_DIR}
                     --preview $<TARGET_FILE:launcher-check> ${scenario})
    set_tests_properties(${test_prefix}.${scenario} PROPERTIES
                         FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture}
                         TIMEOUT 240 LABELS wine)
  endforeach()
endforeach()

# The differential test's vocabulary against the guide's tables.
add_test(NAME wine.differential_vocabulary
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/differential.py vocabulary
                 --docs ${PROJECT_SOURCE_DIR}/docs)
set_tests_properties(wine.differential_vocabulary PROPERTIES TIMEOUT 60 LABELS wine)

# The test libraries' export tables, read from the files; no prefix needed.
add_test(NAME wine.util_dll_exports
         COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} exports --helpers ${WINE_HELPERS_DIR})
set_tests_properties(wine.util_dll_exports PROPERTIES TIMEOUT 60 LABELS wine)
