# The bundle checker: host tests on small bundles, the launcher's reads of
# those bundles through Wine's reader, and LauncherCheck.exe under Wine
# against launcher-check.
add_executable(checker_tests ${CMAKE_CURRENT_LIST_DIR}/checker_test.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_include_directories(checker_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(checker_tests PRIVATE
                           CHECKER_INI_DIR="${CMAKE_CURRENT_LIST_DIR}/ini"
                           CHECKER_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
                           CHECKER_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples"
                           CHECKER_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/checker/unit")
target_compile_options(checker_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_link_libraries(checker_tests PRIVATE launcher_checker GTest::gtest GTest::gtest_main)
gtest_discover_tests(checker_tests TEST_PREFIX "checker." DISCOVERY_TIMEOUT 60)

# The launcher's reads of the table's bundles through Wine's reader.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The files launcher-check --fix makes of them are read there too.
set(CHECKER_WINE_READS ${CMAKE_CURRENT_BINARY_DIR}/checker/wine-reads.txt)
set(CHECKER_FIXED_DIR ${CMAKE_CURRENT_BINARY_DIR}/checker/wine-reads-ini)
set(CHECKER_WINE ${CMAKE_CURRENT_LIST_DIR}/wine_check.py)
launcher_wine_prefix(64 prefix fixture)
add_test(NAME checker.wine_reads
         COMMAND ${Python3_EXECUTABLE} ${CHECKER_WINE} reads --prefix ${prefix}
                 --probe ${LAUNCHER_WIN32_DIR}/helpers/checker_reads_probe.exe
                 --ini-dir ${CMAKE_CURRENT_LIST_DIR}/ini --out ${CHECKER_WINE_READS}
                 --check $<TARGET_FILE:launcher-check> --fixed-dir ${CHECKER_FIXED_DIR})
set_tests_properties(checker.wine_reads PROPERTIES FIXTURES_SETUP checker_wine_reads
                     FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 300
                     LABELS wine)

add_executable(checker_wine_reads_tests ${CMAKE_CURRENT_LIST_DIR}/wine_reads_test.cpp)
target_compile_definitions(checker_wine_reads_tests PRIVATE
                           CHECKER_INI_DIR="${CMAKE_CURRENT_LIST_DIR}/ini"
                           CHECKER_FIXED_DIR="${CHECKER_FIXED_DIR}"
                           CHECKER_WINE_READS="${CHECKER_WINE_READS}")
target_compile_options(checker_wine_reads_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_link_libraries(checker_wine_reads_tests PRIVATE launcher_checker GTest::gtest
                                                       GTest::gtest_main)
gtest_discover_tests(checker_wine_reads_tests TEST_PREFIX "checker." DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED checker_wine_reads)

# LauncherCheck.exe under Wine prints the report launcher-check prints, on the
# same bundles.
launcher_wine_prefix(64 prefix fixture)
add_test(NAME checker.wine_reports
         COMMAND ${Python3_EXECUTABLE} ${CHECKER_WINE} reports --prefix ${prefix}
                 --exe ${LAUNCHER_WIN32_DIR}/LauncherCheck.exe --host $<TARGET_FILE:launcher-check>
                 --ini-dir ${CMAKE_CURRENT_LIST_DIR}/ini --examples ${CMAKE_SOURCE_DIR}/examples
                 --win32 ${LAUNCHER_WIN32_DIR} --win64 ${LAUNCHER_WIN64_DIR}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/checker/wine-reports)
set_tests_properties(checker.wine_reports PROPERTIES FIXTURES_REQUIRED ${fixture}
                     RESOURCE_LOCK ${fixture} TIMEOUT 300 LABELS wine)

add_test(NAME checker.command_line
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh $<TARGET_FILE:launcher-check>
                 ${CMAKE_CURRENT_LIST_DIR}/ini ${CMAKE_CURRENT_BINARY_DIR}/checker/cli)

# Bundles and machine descriptions made to attack a CI job that checks them:
# links out of the bundle, pipes and devices, deep and wide folders, huge and
# endless files, a full disk.  Host runs, then LauncherCheck.exe under Wine on
# the rows of links and Windows paths.
set(CHECKER_UNTRUSTED ${CMAKE_CURRENT_LIST_DIR}/untrusted_test.py)
add_test(NAME checker.untrusted
         COMMAND ${Python3_EXECUTABLE} ${CHECKER_UNTRUSTED} --host $<TARGET_FILE:launcher-check>
                 --work ${CMAKE_CURRENT_BINARY_DIR}/checker/untrusted)
set_tests_properties(checker.untrusted PROPERTIES TIMEOUT 300)
launcher_wine_prefix(64 prefix fixture)
add_test(NAME checker.wine_untrusted
         COMMAND ${Python3_EXECUTABLE} ${CHECKER_UNTRUSTED} --host $<TARGET_FILE:launcher-check>
                 --exe ${LAUNCHER_WIN32_DIR}/LauncherCheck.exe --prefix ${prefix}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/checker/wine-untrusted)
set_tests_properties(checker.wine_untrusted PROPERTIES FIXTURES_REQUIRED ${fixture}
                     RESOURCE_LOCK ${fixture} TIMEOUT 600 LABELS wine)
# The documents' worked examples are what the tool prints on the bundles they
# describe (readme_examples.py --update writes them anew).
add_test(NAME checker.readme_examples
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/readme_examples.py
                 --check $<TARGET_FILE:launcher-check>
                 --docs ${CMAKE_SOURCE_DIR}/docs/bundle-guide.md ${CMAKE_SOURCE_DIR}/docs/checking.md
                        ${CMAKE_SOURCE_DIR}/docs/preview.md
                 --work ${CMAKE_CURRENT_BINARY_DIR}/checker/readme)
set_tests_properties(checker.readme_examples PROPERTIES TIMEOUT 60)
# The SARIF and GitHub forms of the findings of every fixture bundle.
add_test(NAME checker.formats
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/formats_test.py
                 --check $<TARGET_FILE:launcher-check> --ini-dir ${CMAKE_CURRENT_LIST_DIR}/ini
                 --work ${CMAKE_CURRENT_BINARY_DIR}/checker/formats)
set_tests_properties(checker.formats PROPERTIES TIMEOUT 120)

# The CI examples of checking a bundle: the workflow parsed, its run: commands
# and the shell script run against fixture bundles.
add_test(NAME checker.ci_examples
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/ci_test.py
                 --check $<TARGET_FILE:launcher-check> --docs ${CMAKE_SOURCE_DIR}/docs/checking.md
                 --ini-dir ${CMAKE_CURRENT_LIST_DIR}/ini --work ${CMAKE_CURRENT_BINARY_DIR}/checker/ci)
set_tests_properties(checker.ci_examples PROPERTIES TIMEOUT 120)
