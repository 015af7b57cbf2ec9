# The bundle checker: host tests on small bundles, the launcher's reads of
# those bundles through Wine's reader, and LauncherCheck.exe under Wine
# against launcher-check.
add_executable(checker_tests ${CMAKE_CURRENT_LIST_DIR}/checker_test.cpp)
target_include_directories(checker_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(checker_tests PRIVATE
                           CHECKER_INI_DIR="${CMAKE_CURRENT_LIST_DIR}/ini"
                           CHECKER_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
                           CHECKER_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
target_compile_options(checker_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_link_libraries(checker_tests PRIVATE launcher_checker GTest::gtest GTest::gtest_main)
gtest_discover_tests(checker_tests TEST_PREFIX "checker." DISCOVERY_TIMEOUT 60)
