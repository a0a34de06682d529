# The bundled samples are compiled from their descriptions: every samples/<name>.json, compiled by
# `tolvane compile` into the build tree, must equal the committed samples/<name>.bin byte for byte,
# and the remote card it writes beside it the committed samples/<name>.bin.json.
#
# Included by tests/CMakeLists.txt, this file defines one CTest test per description. Each test
# runs this same file as a script (cmake -P), which compiles the description and compares the
# result with the committed binary.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TOLVANE}" compile "${DESCRIPTION}" -o "${OUTPUT}"
                  RESULT_VARIABLE compiled ERROR_VARIABLE why)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "tolvane compile refused ${DESCRIPTION}: ${why}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} differs from what tolvane compile makes of ${DESCRIPTION} "
                        "(the compiled bytes are in ${OUTPUT})")
  endif()
  # The remote card beside the binary, written from the description's "card" member.
  if(EXISTS "${COMMITTED}.json" OR EXISTS "${OUTPUT}.json")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}.json" "${COMMITTED}.json"
                    RESULT_VARIABLE card_differs)
    if(NOT card_differs EQUAL 0)
      message(FATAL_ERROR "${COMMITTED}.json differs from the card tolvane compile writes for "
                          "${DESCRIPTION} (in ${OUTPUT}.json)")
    endif()
  endif()
  return()
endif()

# The tool is built only where its libraries are installed.
if(TARGET tolvane_cli)
  file(GLOB TOLVANE_SAMPLE_DESCRIPTIONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/*.json)
  list(FILTER TOLVANE_SAMPLE_DESCRIPTIONS EXCLUDE REGEX "\\.bin\\.json$")  # the remote cards
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/samples)
  foreach(description ${TOLVANE_SAMPLE_DESCRIPTIONS})
    get_filename_component(sample ${description} NAME_WE)
    add_test(NAME sample_${sample}_compiles_to_its_binary
             COMMAND ${CMAKE_COMMAND}
                     -DTOLVANE=$<TARGET_FILE:tolvane_cli>
                     -DDESCRIPTION=${description}
                     -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/samples/${sample}.bin
                     -DCOMMITTED=${PROJECT_SOURCE_DIR}/samples/${sample}.bin
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endforeach()
endif()
