# The simulated machine's case table against Wine's upper-casing: casediff.wine
# runs the probe of the 32-bit Windows build under Wine and leaves its lines in
# CASEDIFF_RESULTS; casediff.* compares sim::CapitalOf with them, unit by unit.
set(CASEDIFF_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/casediff/wine-results.txt)

add_executable(casediff_tests ${CMAKE_CURRENT_LIST_DIR}/casediff_test.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/../unit/time_limit.cpp)
target_compile_definitions(casediff_tests PRIVATE CASEDIFF_WINE_RESULTS="${CASEDIFF_RESULTS}")
target_compile_options(casediff_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_link_libraries(casediff_tests PRIVATE launcher_sim GTest::gtest GTest::gtest_main)

launcher_wine_prefix(64 prefix fixture)
# The INI probe's runner runs any probe of that command line.
add_test(NAME casediff.wine
         COMMAND ${CMAKE_COMMAND} -DPROBE=${LAUNCHER_WIN32_DIR}/helpers/case_probe.exe
                 -DCORPUS=${CMAKE_CURRENT_LIST_DIR} -DRESULTS=${CASEDIFF_RESULTS}
                 -DPREFIX=${prefix} -P ${CMAKE_CURRENT_LIST_DIR}/../inidiff/run_probe.cmake)
set_tests_properties(casediff.wine PROPERTIES FIXTURES_SETUP casediff_wine_results
                     FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 300)

gtest_discover_tests(casediff_tests TEST_PREFIX "casediff." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED casediff_wine_results TIMEOUT 60)
