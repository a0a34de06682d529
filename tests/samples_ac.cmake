# The committed air-conditioner samples are generated: every samples/ac_<name>.txt is turned into
# a binary by tools/mkac, which must equal the committed samples/ac_<name>.bin byte for byte.
#
# Included by tests/CMakeLists.txt, this file defines one CTest test per sample. Each test runs
# this same file as a script (cmake -P), which regenerates the sample into the build tree and
# compares it with the committed binary.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${MKAC}" "${DESCRIPTION}" "${OUTPUT}" RESULT_VARIABLE generated)
  if(NOT generated EQUAL 0)
    message(FATAL_ERROR "mkac failed on ${DESCRIPTION}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} differs from what mkac makes of ${DESCRIPTION}; "
                        "regenerate it with: mkac ${DESCRIPTION} ${COMMITTED}")
  endif()
  return()
endif()

file(GLOB TOLVANE_AC_SAMPLE_DESCRIPTIONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/ac_*.txt)
foreach(description ${TOLVANE_AC_SAMPLE_DESCRIPTIONS})
  get_filename_component(sample ${description} NAME_WE)
  add_test(NAME sample_${sample}_matches_its_description
           COMMAND ${CMAKE_COMMAND}
                   -DMKAC=$<TARGET_FILE:mkac>
                   -DDESCRIPTION=${description}
                   -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/${sample}.bin
                   -DCOMMITTED=${PROJECT_SOURCE_DIR}/samples/${sample}.bin
                   -P ${CMAKE_CURRENT_LIST_FILE})
endforeach()
