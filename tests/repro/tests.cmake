# The shipped executables of the Windows builds the tests run (those `make
# test` made before it ran ctest) against a second build from a copy of the
# tree, in another folder and at a later time: the same bytes.  Built with
# every core; the tests its compilers would slow wait for it
# (../CMakeLists.txt).
cmake_host_system_information(RESULT REPRO_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
add_test(NAME repro.build_twice
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/build_twice.py --source ${CMAKE_SOURCE_DIR}
                 --win32 ${LAUNCHER_WIN32_DIR} --win64 ${LAUNCHER_WIN64_DIR}
                 --work ${CMAKE_BINARY_DIR}/repro --jobs ${REPRO_JOBS})
set_tests_properties(repro.build_twice PROPERTIES TIMEOUT 600 LABELS repro)
