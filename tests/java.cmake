# The Java native bridge in a real JVM: its exported symbols, and the JUnit tests, which compare
# every answer with the C API's (tests/java/tolvane_jni_reference.cpp) for the same calls.
if(TARGET tolvane_jni)
  # Exactly the eleven native methods, and no libjvm.
  add_test(NAME java_bridge_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
            -DLIBRARY=$<TARGET_FILE:tolvane_jni>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/java/check_exports.cmake)

  add_executable(tolvane_jni_reference java/tolvane_jni_reference.cpp)
  target_link_libraries(tolvane_jni_reference PRIVATE tolvane_core)
  target_compile_options(tolvane_jni_reference PRIVATE ${TOLVANE_WARNINGS})

  find_jar(TOLVANE_JUNIT4_JAR NAMES junit4 junit PATHS /usr/share/java)
  find_jar(TOLVANE_HAMCREST_JAR NAMES hamcrest-core hamcrest PATHS /usr/share/java)
  if(TOLVANE_JUNIT4_JAR AND TOLVANE_HAMCREST_JAR)
    include(UseJava)
    set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all,-options)
    add_jar(tolvane_java_tests
      SOURCES
        java/net/wexal/decode/sdk/tests/Binaries.java
        java/net/wexal/decode/sdk/tests/Reference.java
        java/net/wexal/decode/sdk/tests/RunTests.java
        java/net/wexal/decode/sdk/tests/StdoutScenario.java
        java/net/wexal/decode/sdk/tests/TolvaneBridgeTest.java
      INCLUDE_JARS tolvane_jar ${TOLVANE_JUNIT4_JAR}
      OUTPUT_NAME tolvane-tests)
    # The test run needs the library and the reference helper built too.
    add_dependencies(tolvane_java_tests tolvane_jni tolvane_jni_reference)

    get_target_property(tolvane_jar_file tolvane_jar JAR_FILE)
    get_target_property(tolvane_tests_jar_file tolvane_java_tests JAR_FILE)
    add_test(NAME java_bridge_junit
      COMMAND ${Java_JAVA_EXECUTABLE}
              -Dtolvane.library.path=$<TARGET_FILE:tolvane_jni>
              -Dtolvane.reference=$<TARGET_FILE:tolvane_jni_reference>
              -Dtolvane.test.dir=${CMAKE_CURRENT_BINARY_DIR}/java-fixtures
              -cp "${tolvane_tests_jar_file}:${tolvane_jar_file}:${TOLVANE_JUNIT4_JAR}:${TOLVANE_HAMCREST_JAR}"
              net.wexal.decode.sdk.tests.RunTests)
    set_tests_properties(java_bridge_junit PROPERTIES TIMEOUT 300)
  else()
    message(STATUS "JUnit 4 not found (Debian package junit4): the Java bridge tests are not run")
  endif()
endif()
