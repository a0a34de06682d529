# The tool, the Python package and the Java bridge read the decoder through its declared headers
# only (scripts/check-includes.sh): the tree as it is passes, and a tree whose tool includes a
# header of core/decoder/src, by name or by a path up into it, fails with the place named.
#
# Included by tests/CMakeLists.txt; the second test runs this file as a script (cmake -P), which
# builds such a tree in the build directory, checks it and removes it.

if(CMAKE_SCRIPT_MODE_FILE)
  set(tree "${WORK_DIR}/includes-check-tree")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/core/decoder/src/session.h" "#pragma once\n")
  file(WRITE "${tree}/core/decoder/include/tolvane/tolvane.h" "#pragma once\n")
  file(WRITE "${tree}/cli/model/fine.cpp" "#include <cstdint>\n#include \"tolvane/tolvane.h\"\n")
  file(WRITE "${tree}/cli/model/by_name.cpp" "#include <vector>\n#include \"session.h\"\n")
  file(WRITE "${tree}/python/src/by_path.cpp" "  #  include \"../../core/decoder/src/session.h\"\n")
  execute_process(COMMAND bash "${SCRIPT}" "${tree}" RESULT_VARIABLE failed ERROR_VARIABLE why
                  OUTPUT_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(failed EQUAL 0)
    message(FATAL_ERROR "check-includes.sh passed a tool that includes session.h")
  endif()
  foreach(place "cli/model/by_name.cpp:2:" "python/src/by_path.cpp:1:")
    string(FIND "${why}" "${place}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "check-includes.sh did not name ${place}: ${why}")
    endif()
  endforeach()
  string(FIND "${why}" "fine.cpp" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "check-includes.sh blamed a file that includes public headers: ${why}")
  endif()
  return()
endif()

add_test(NAME Includes.ToolAndBindingsReadOnlyDeclaredHeaders
         COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/check-includes.sh" "${PROJECT_SOURCE_DIR}")
add_test(NAME Includes.AnInternalHeaderFailsTheCheck
         COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/scripts/check-includes.sh
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_FILE})

# The unstable headers refuse a program that has not said it accepts them, and the tools' header
# is plain C for one that has.
set(_tolvane_include "${PROJECT_SOURCE_DIR}/core/decoder/include")
foreach(header tolvane_tools tolvane_format)
  add_test(NAME Includes.${header}RefusesAProgramWithoutTheGate
           COMMAND ${CMAKE_CXX_COMPILER} -fsyntax-only -std=c++20 -I${_tolvane_include} -x c++
                   ${_tolvane_include}/tolvane/${header}.h)
  set_tests_properties(Includes.${header}RefusesAProgramWithoutTheGate PROPERTIES
                       PASS_REGULAR_EXPRESSION "${header}.h is unstable: define TOLVANE_TOOLS_API")
endforeach()
add_test(NAME Includes.TheToolsHeaderIsPlainC
         COMMAND ${CMAKE_C_COMPILER} -fsyntax-only -std=c99 -Wall -Wextra -Werror -pedantic
                 -DTOLVANE_TOOLS_API= -I${_tolvane_include} -x c
                 ${_tolvane_include}/tolvane/tolvane_tools.h)
