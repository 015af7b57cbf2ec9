# Two builds of the shipped executables from two copies of the tree, in
# different folders and at different times, give the same bytes.
add_test(NAME repro.build_twice
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/build_twice.py --source ${CMAKE_SOURCE_DIR}
                 --work ${CMAKE_BINARY_DIR}/repro --jobs 6)
# Alone: its compilers would otherwise slow the timed Wine tests beside it.
set_tests_properties(repro.build_twice PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE LABELS repro)
