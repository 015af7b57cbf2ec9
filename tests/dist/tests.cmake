# make dist: unsigned twice with the same SHA256SUMS, signed with a throwaway
# certificate, and the refusals (scripts/dist.sh).  The signed Launcher.exe
# it keeps then runs one Wine scenario, which must pass unchanged.
set(DIST_TEST_WORK ${CMAKE_BINARY_DIR}/dist-test)
add_test(NAME dist.signing
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_dist.py --source ${CMAKE_SOURCE_DIR}
                 --win32 ${LAUNCHER_WIN32_DIR} --tools ${CMAKE_BINARY_DIR} --work ${DIST_TEST_WORK}/work
                 --keep-signed ${DIST_TEST_WORK}/signed)
set_tests_properties(dist.signing PROPERTIES FIXTURES_SETUP signed_launcher TIMEOUT 120
                     LABELS dist)

launcher_wine_prefix(64 prefix fixture)
add_test(NAME wine64.signed_launcher
         COMMAND ${Python3_EXECUTABLE} ${WINE_SUITE} run --prefix ${prefix}
                 --launcher ${DIST_TEST_WORK}/signed/Launcher.exe --helpers ${WINE_HELPERS_DIR}
                 installed_entry_patched)
set_tests_properties(wine64.signed_launcher PROPERTIES
                     FIXTURES_REQUIRED "${fixture};signed_launcher"
                     RESOURCE_LOCK ${fixture} TIMEOUT 240 LABELS "wine;dist")

# launcher-check as make dist ships it (the tools preset): linked statically,
# it runs in a root that holds nothing but itself and a bundle.
set(LAUNCHER_TOOLS_DIR ${CMAKE_SOURCE_DIR}/build/tools CACHE PATH "launcher-check as shipped")
add_test(NAME dist.static_checker
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_static.py
                 --checker ${LAUNCHER_TOOLS_DIR}/launcher-check
                 --bundle ${CMAKE_SOURCE_DIR}/examples --work ${DIST_TEST_WORK}/static)
set_tests_properties(dist.static_checker PROPERTIES TIMEOUT 60 LABELS dist)
