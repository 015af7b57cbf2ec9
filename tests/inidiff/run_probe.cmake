# Runs the INI probe under Wine on the corpus:
#   cmake -DPROBE=<inidiff_probe.exe> -DCORPUS=<dir> -DRESULTS=<file> -DPREFIX=<wine prefix>
#         -P run_probe.cmake
# The prefix is normally made by the fixture that owns it; where it does not
# exist yet, it is made here.
foreach(name PROBE CORPUS RESULTS PREFIX)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "run_probe.cmake needs -D${name}=...")
  endif()
endforeach()
if(NOT EXISTS ${PROBE})
  message(FATAL_ERROR "${PROBE} is missing: build the 32-bit Windows preset first "
                      "(cmake --preset win32 && cmake --build build/win32)")
endif()

# Wine without address space randomization, as the Wine bench runs it: a
# 64-bit Wine process whose heap the kernel happened to place on the page of
# Wine's shared user data ends before it starts.
set(no_randomization setarch --addr-no-randomize)

set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
# The reader decodes files without a byte-order mark with the ANSI code page,
# which Wine takes from the locale: pin it to the one the fake models (1252).
set(ENV{LC_ALL} C.UTF-8)
unset(ENV{DISPLAY})

if(NOT EXISTS ${PREFIX}/system.reg)
  get_filename_component(parent ${PREFIX} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  execute_process(COMMAND ${no_randomization} wineboot -i RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET TIMEOUT 180)
  unset(ENV{WINEDLLOVERRIDES})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot -i in ${PREFIX} failed: ${status}")
  endif()
endif()

# Wine's drive Z: is the root of the file system.
function(to_windows_path path out)
  string(REPLACE "/" "\\" converted "Z:${path}")
  set(${out} ${converted} PARENT_SCOPE)
endfunction()
to_windows_path(${CORPUS} corpus)
to_windows_path(${RESULTS} results)

get_filename_component(resultsDir ${RESULTS} DIRECTORY)
file(MAKE_DIRECTORY ${resultsDir})
file(REMOVE ${RESULTS})
execute_process(COMMAND ${no_randomization} wine ${PROBE} ${corpus} ${results}
                RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 120)
# Wine ran here without the prefix's display: end the session, so that no
# later run of the prefix joins a desktop without one.
execute_process(COMMAND ${no_randomization} wineserver -k OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT EXISTS ${RESULTS})
  message(FATAL_ERROR "the probe failed under Wine (${status}): ${errors}")
endif()
file(READ ${RESULTS} text)
string(REGEX MATCHALL "\n" lines "${text}")
list(LENGTH lines count)
message(STATUS "Wine answered ${count} queries")
