# The Windows helper programs of the Wine tests, built with the 32-bit
# Launcher.exe into ${CMAKE_BINARY_DIR}/helpers/.  Each is a small program of
# its own; they only share helpers/helper_common.h.
set(WINE_HELPERS_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/helpers)
set(WINE_HELPERS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/helpers)
set(WINE_HELPER_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
set(WINE_HELPER_LINK_OPTIONS -municode -static -static-libgcc -static-libstdc++)

function(add_wine_helper name)
  add_executable(${name} ${WINE_HELPERS_SOURCE_DIR}/${name}.cpp)
  target_compile_definitions(${name} PRIVATE ${WINE_HELPER_DEFINITIONS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_options(${name} PRIVATE ${WINE_HELPER_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR})
endfunction()

# GUI programs, as patches and applications are: started from the windowless
# launcher they get no console of their own.  The harness reads nothing from
# their output.
foreach(helper stand_in_patch runner box_answerer window_owner)
  add_wine_helper(${helper} user32)
  target_link_options(${helper} PRIVATE -mwindows)
endforeach()

# Util.dll, with both exports and without fnTerminateHL, each in a folder of
# its own because the launcher only ever loads the name Util.dll.  The .def
# files fix the export table: exactly these names, undecorated.
function(add_util_dll target folder def)
  add_library(${target} SHARED ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp
                               ${WINE_HELPERS_SOURCE_DIR}/${def})
  target_compile_definitions(${target} PRIVATE ${WINE_HELPER_DEFINITIONS} ${ARGN})
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Util PREFIX "" SUFFIX ".dll"
                        RUNTIME_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}/${folder}
                        LIBRARY_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}/${folder}
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}-import)
endfunction()

add_util_dll(util_dll util32 util.def)
add_util_dll(util_dll_without_terminate util32-noterm util_without_terminate.def
             UTIL_WITHOUT_TERMINATE)

# Util.dll that needs UtilPart.dll beside it, both in util32-part; and the
# library planted in bundle folders under system libraries' names.
add_library(util_part SHARED ${WINE_HELPERS_SOURCE_DIR}/util_part.cpp)
target_compile_definitions(util_part PRIVATE ${WINE_HELPER_DEFINITIONS})
target_link_options(util_part PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(util_part PROPERTIES OUTPUT_NAME UtilPart PREFIX "" SUFFIX ".dll"
                      RUNTIME_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}/util32-part
                      LIBRARY_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}/util32-part
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/util_part-import)
add_util_dll(util_dll_with_part util32-part util.def UTIL_WITH_PART)
target_link_libraries(util_dll_with_part PRIVATE util_part)
# Util.dll that imports version.dll.
add_util_dll(util_dll_with_version util32-version util.def UTIL_WITH_VERSION)
target_link_libraries(util_dll_with_version PRIVATE version)

add_library(planted_dll SHARED ${WINE_HELPERS_SOURCE_DIR}/planted_dll.cpp)
target_compile_definitions(planted_dll PRIVATE ${WINE_HELPER_DEFINITIONS})
# Exported names without the stdcall decoration, as the system's are.
target_link_options(planted_dll PRIVATE -static -static-libgcc -static-libstdc++ -s
                    -Wl,--kill-at)
set_target_properties(planted_dll PROPERTIES OUTPUT_NAME planted32 PREFIX "" SUFFIX ".dll"
                      RUNTIME_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}
                      LIBRARY_OUTPUT_DIRECTORY ${WINE_HELPERS_OUTPUT_DIR}
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted_dll-import)

# The 64-bit Launcher.exe can only load a 64-bit Util.dll.  This build's
# compiler is the i686 one, so the x86_64 compiler is called directly.
find_program(WINE_HELPERS_CXX64 x86_64-w64-mingw32-g++)
if(WINE_HELPERS_CXX64)
  foreach(variant util64 util64-noterm)
    if(variant STREQUAL "util64")
      set(def util.def)
      set(extra)
    else()
      set(def util_without_terminate.def)
      set(extra -DUTIL_WITHOUT_TERMINATE)
    endif()
    set(out ${WINE_HELPERS_OUTPUT_DIR}/${variant}/Util.dll)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${WINE_HELPERS_OUTPUT_DIR}/${variant}
      COMMAND ${WINE_HELPERS_CXX64} -std=c++17 -O2 -Wall -Wextra -shared -DUNICODE -D_UNICODE
              -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00 ${extra}
              -static -static-libgcc -static-libstdc++
              -o ${out} ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/${def}
      DEPENDS ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/helper_common.h
              ${WINE_HELPERS_SOURCE_DIR}/${def}
      VERBATIM)
    list(APPEND wine_util64_outputs ${out})
  endforeach()
  set(flags64 -std=c++17 -O2 -Wall -Wextra -shared -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN
              -D_WIN32_WINNT=0x0A00 -static -static-libgcc -static-libstdc++)
  set(part64 ${WINE_HELPERS_OUTPUT_DIR}/util64-part)
  add_custom_command(
    OUTPUT ${part64}/UtilPart.dll ${part64}/Util.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${part64}
    COMMAND ${WINE_HELPERS_CXX64} ${flags64} -o ${part64}/UtilPart.dll
            -Wl,--out-implib,${CMAKE_CURRENT_BINARY_DIR}/libUtilPart64.a
            ${WINE_HELPERS_SOURCE_DIR}/util_part.cpp
    COMMAND ${WINE_HELPERS_CXX64} ${flags64} -DUTIL_WITH_PART -o ${part64}/Util.dll
            ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/util.def
            ${CMAKE_CURRENT_BINARY_DIR}/libUtilPart64.a
    DEPENDS ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/util_part.cpp
            ${WINE_HELPERS_SOURCE_DIR}/helper_common.h ${WINE_HELPERS_SOURCE_DIR}/util.def
    VERBATIM)
  set(version64 ${WINE_HELPERS_OUTPUT_DIR}/util64-version/Util.dll)
  add_custom_command(
    OUTPUT ${version64}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINE_HELPERS_OUTPUT_DIR}/util64-version
    COMMAND ${WINE_HELPERS_CXX64} ${flags64} -DUTIL_WITH_VERSION -o ${version64}
            ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/util.def -lversion
    DEPENDS ${WINE_HELPERS_SOURCE_DIR}/util_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/helper_common.h
            ${WINE_HELPERS_SOURCE_DIR}/util.def
    VERBATIM)
  add_custom_command(
    OUTPUT ${WINE_HELPERS_OUTPUT_DIR}/planted64.dll
    COMMAND ${WINE_HELPERS_CXX64} ${flags64} -s -Wl,--kill-at
            -o ${WINE_HELPERS_OUTPUT_DIR}/planted64.dll
            ${WINE_HELPERS_SOURCE_DIR}/planted_dll.cpp
    DEPENDS ${WINE_HELPERS_SOURCE_DIR}/planted_dll.cpp ${WINE_HELPERS_SOURCE_DIR}/helper_common.h
    VERBATIM)
  list(APPEND wine_util64_outputs ${part64}/UtilPart.dll ${part64}/Util.dll ${version64}
       ${WINE_HELPERS_OUTPUT_DIR}/planted64.dll)
  add_custom_target(util_dll64 ALL DEPENDS ${wine_util64_outputs})
else()
  message(WARNING "x86_64-w64-mingw32-g++ not found: no 64-bit Util.dll for the 64-bit launcher")
endif()
