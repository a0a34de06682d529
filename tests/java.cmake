# The Java native bridge in a real JVM: its exported symbols, and the JUnit tests, which compare
# every answer with the C API's (tests/java/tolvane_jni_reference.cpp) for the same calls.
if(TARGET tolvane_jni)
  # Exactly the native methods of Tolvane and Remote, and no libjvm.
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
        java/net/wexal/decode/sdk/tests/NoRangeClass.java
        java/net/wexal/decode/sdk/tests/Reference.java
        java/net/wexal/decode/sdk/tests/RemoteTest.java
        java/net/wexal/decode/sdk/tests/RunTests.java
        java/net/wexal/decode/sdk/tests/StdoutScenario.java
        java/net/wexal/decode/sdk/tests/TolvaneBridgeTest.java
      INCLUDE_JARS tolvane_jar ${TOLVANE_JUNIT4_JAR}
      OUTPUT_NAME tolvane-tests)
    unset(CMAKE_JAVA_COMPILE_FLAGS)
    # The test run needs the library and the reference helper built too.
    add_dependencies(tolvane_java_tests tolvane_jni tolvane_jni_reference)

    get_target_property(tolvane_jar_file tolvane_jar JAR_FILE)
    get_target_property(tolvane_tests_jar_file tolvane_java_tests JAR_FILE)
    add_test(NAME java_bridge_junit
      COMMAND ${Java_JAVA_EXECUTABLE}
              -Dtolvane.library.path=$<TARGET_FILE:tolvane_jni>
              -Dtolvane.reference=$<TARGET_FILE:tolvane_jni_reference>
              -Dtolvane.test.dir=${CMAKE_CURRENT_BINARY_DIR}/java-fixtures
              -Dtolvane.samples.dir=${PROJECT_SOURCE_DIR}/samples
              -cp "${tolvane_tests_jar_file}:${tolvane_jar_file}:${TOLVANE_JUNIT4_JAR}:${TOLVANE_HAMCREST_JAR}"
              net.wexal.decode.sdk.tests.RunTests)
    set_tests_properties(java_bridge_junit PROPERTIES TIMEOUT 300)
    if(TOLVANE_SANITIZE)
      # A sanitized library can only be loaded into a process whose runtime comes first: preload
      # GCC's shared sanitizer runtimes into the JVM. The JVM handles SIGSEGV itself and keeps
      # memory until exit, so the segv handler and leak detection are left off there.
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
        OUTPUT_VARIABLE tolvane_asan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
        OUTPUT_VARIABLE tolvane_ubsan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND IS_ABSOLUTE "${tolvane_asan_rt}"
         AND IS_ABSOLUTE "${tolvane_ubsan_rt}")
        set_tests_properties(java_bridge_junit PROPERTIES ENVIRONMENT
          "LD_PRELOAD=${tolvane_asan_rt} ${tolvane_ubsan_rt};ASAN_OPTIONS=detect_leaks=0:handle_segv=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
      else()
        message(STATUS "no shared sanitizer runtime to preload: the JVM test is skipped")
        set_tests_properties(java_bridge_junit PROPERTIES DISABLED TRUE)
      endif()
    endif()
  else()
    message(STATUS "JUnit 4 not found (Debian package junit4): the Java bridge tests are not run")
  endif()
endif()
