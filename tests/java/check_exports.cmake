# Checks that the Java bridge library exports the native methods of Tolvane and Remote and nothing
# else, and that it does not link the JVM's own library. Run with -DNM, -DOBJDUMP and -DLIBRARY.
set(expected
  Java_net_wexal_decode_sdk_Tolvane_irACGetSupportedMode
  Java_net_wexal_decode_sdk_Tolvane_irACGetSupportedSwing
  Java_net_wexal_decode_sdk_Tolvane_irACGetSupportedWindDirection
  Java_net_wexal_decode_sdk_Tolvane_irACGetSupportedWindSpeed
  Java_net_wexal_decode_sdk_Tolvane_irACGetTemperatureRange
  Java_net_wexal_decode_sdk_Tolvane_irClose
  Java_net_wexal_decode_sdk_Tolvane_irGetVersion
  Java_net_wexal_decode_sdk_Tolvane_irOpen
  Java_net_wexal_decode_sdk_Tolvane_irOpenBinary
  Java_net_wexal_decode_sdk_Tolvane_tolvane
  Java_net_wexal_decode_sdk_Tolvane_tolvaneCombo
  Java_net_wexal_decode_sdk_Remote_nativeFree
  Java_net_wexal_decode_sdk_Remote_nativeOpen
  Java_net_wexal_decode_sdk_Remote_nativePress
  Java_net_wexal_decode_sdk_Remote_nativeQuery
  Java_net_wexal_decode_sdk_Remote_nativeRecognize)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${nm_out}")
set(found)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the name may carry a version suffix.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " f "${found}")
  message(FATAL_ERROR "exported symbols differ from the native methods:\n  ${f}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE dump_rc)
if(NOT dump_rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
if(dump MATCHES "NEEDED +libjvm")
  message(FATAL_ERROR "the bridge links libjvm")
endif()
list(LENGTH found n)
message(STATUS "${n} exported symbols, all native methods; libjvm not linked")
