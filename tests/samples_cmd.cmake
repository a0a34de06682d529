# The bundled command-typed samples: each samples/<name>.bin must be exactly what tools/mkcmd
# writes from samples/<name>.txt. Included by tests/CMakeLists.txt, this file defines one test per
# sample; run with -P (as the tests do), it regenerates one sample into the build tree and
# compares it byte for byte with the committed file.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${MKCMD} ${DESCRIPTION} ${OUTPUT} RESULT_VARIABLE generated)
  if(NOT generated EQUAL 0)
    message(FATAL_ERROR "mkcmd failed on ${DESCRIPTION}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} differs from what mkcmd writes from ${DESCRIPTION}")
  endif()
  return()
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/mkcmd.cpp)
  foreach(sample tv_sub1 box_sub2)
    add_test(NAME sample_cmd_${sample}
             COMMAND ${CMAKE_COMMAND}
                     -DMKCMD=$<TARGET_FILE:mkcmd>
                     -DDESCRIPTION=${PROJECT_SOURCE_DIR}/samples/${sample}.txt
                     -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/samples/${sample}.bin
                     -DCOMMITTED=${PROJECT_SOURCE_DIR}/samples/${sample}.bin
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/samples)
endif()
