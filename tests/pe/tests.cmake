# The shipped executables themselves: machine type, subsystem, imports,
# manifest and version resource.
add_test(NAME pe.win32_launcher
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_pe.py ${LAUNCHER_WIN32_DIR}/Launcher.exe i386
                 i686-w64-mingw32-objdump)
add_test(NAME pe.win64_launcher
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_pe.py ${LAUNCHER_WIN64_DIR}/Launcher.exe x86-64
                 x86_64-w64-mingw32-objdump)
set_tests_properties(pe.win32_launcher pe.win64_launcher PROPERTIES TIMEOUT 60)
