# A short bounded run of every fuzz target, as host tests.  The programs are
# built by the fuzz preset into LAUNCHER_FUZZ_DIR; a missing one fails its
# test with the command that builds it.
file(GLOB LAUNCHER_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzzer.cpp)
foreach(source ${LAUNCHER_FUZZ_SOURCES})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" name ${stem})
  add_test(NAME fuzz.${name}
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run-target.sh ${LAUNCHER_FUZZ_DIR} fuzz_${name}
                   20 1000000)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endforeach()
