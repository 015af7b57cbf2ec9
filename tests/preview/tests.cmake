# The run preview: host tests of the machine description and of whole
# previews; LauncherCheck.exe's preview under Wine against the host binary's.
# (Every Wine scenario runs through the preview too: see wine/tests.cmake.)
add_executable(preview_tests ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/../unit/time_limit.cpp)
target_link_libraries(preview_tests PRIVATE launcher_checker GTest::gtest GTest::gtest_main)
target_compile_options(preview_tests PRIVATE ${LAUNCHER_WARNINGS} ${LAUNCHER_SANITIZERS})
target_compile_definitions(preview_tests PRIVATE PREVIEW_DOCS="${CMAKE_SOURCE_DIR}/docs/preview.md")
gtest_discover_tests(preview_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX preview.
                     PROPERTIES TIMEOUT 60)

launcher_wine_prefix(64 prefix fixture)
add_test(NAME preview.wine_same_as_host
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wine_same_as_host.py
                 --prefix ${prefix} --host $<TARGET_FILE:launcher-check>
                 --exe ${LAUNCHER_WIN32_DIR}/LauncherCheck.exe --helpers ${LAUNCHER_WIN32_DIR}/helpers
                 --work ${CMAKE_CURRENT_BINARY_DIR}/preview-wine)
set_tests_properties(preview.wine_same_as_host PROPERTIES FIXTURES_REQUIRED ${fixture}
                     RESOURCE_LOCK ${fixture} TIMEOUT 240 LABELS wine)
