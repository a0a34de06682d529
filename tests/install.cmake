# The installed prefix works for C consumers (CMake package and pkg-config). Sanitized builds are
# skipped: their library needs the sanitizer runtime loaded first.
if(NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
  add_test(NAME install_consumers
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/run.sh ${PROJECT_BINARY_DIR})
endif()
