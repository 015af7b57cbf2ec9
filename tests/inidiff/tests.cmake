# The simulated INI reader against the real one.  inidiff.wine runs the probe of the
# 32-bit Windows build under Wine on the corpus and leaves its result lines in
# INIDIFF_RESULTS; the inidiff.* tests that need them compare the simulated reader's
# answers with them, line by line.
set(INIDIFF_CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
set(INIDIFF_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/inidiff/wine-results.txt)

add_executable(inidiff_tests ${CMAKE_CURRENT_LIST_DIR}/inidiff_test.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/../unit/time_limit.cpp)
target_include_directories(inidiff_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(inidiff_tests PRIVATE INIDIFF_CORPUS_DIR="${INIDIFF_CORPUS}"
                                                 INIDIFF_WINE_RESULTS="${INIDIFF_RESULTS}")
target_compile_options(inidiff_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_link_libraries(inidiff_tests PRIVATE launcher_sim GTest::gtest GTest::gtest_main)

launcher_wine_prefix(64 prefix fixture)
add_test(NAME inidiff.wine
         COMMAND ${CMAKE_COMMAND} -DPROBE=${LAUNCHER_WIN32_DIR}/helpers/inidiff_probe.exe
                 -DCORPUS=${INIDIFF_CORPUS} -DRESULTS=${INIDIFF_RESULTS}
                 -DPREFIX=${prefix} -P ${CMAKE_CURRENT_LIST_DIR}/run_probe.cmake)
set_tests_properties(inidiff.wine PROPERTIES FIXTURES_SETUP inidiff_wine_results
                     FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 300)

gtest_discover_tests(inidiff_tests TEST_PREFIX "inidiff." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED inidiff_wine_results TIMEOUT 60)
