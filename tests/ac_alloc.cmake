# The AC parse under failing allocations: a program of its own, because it replaces malloc,
# calloc and free (through the linker's --wrap) for everything linked into it.
add_executable(ac_alloc_failure_tests ${CMAKE_CURRENT_LIST_DIR}/ac_alloc/ac_alloc_failure.cpp)
target_include_directories(ac_alloc_failure_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(ac_alloc_failure_tests PRIVATE tolvane_internal GTest::gtest GTest::gtest_main)
target_compile_options(ac_alloc_failure_tests PRIVATE ${TOLVANE_WARNINGS} -Wno-conversion)
target_link_options(ac_alloc_failure_tests PRIVATE
  "LINKER:--wrap=malloc" "LINKER:--wrap=calloc" "LINKER:--wrap=free")
gtest_discover_tests(ac_alloc_failure_tests DISCOVERY_TIMEOUT 30)
