# The malformed-binary corpus: its generator, and a test that the committed files are exactly
# what the generator builds (tests/malformed_test.cpp checks the decoder against the manifest).
add_executable(tolvane_make_malformed ${CMAKE_CURRENT_SOURCE_DIR}/malformed/make_malformed.cpp)
target_include_directories(tolvane_make_malformed PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(tolvane_make_malformed PRIVATE tolvane_internal tolvane_reference GTest::gtest)
target_compile_options(tolvane_make_malformed PRIVATE ${TOLVANE_WARNINGS} -Wno-conversion)
add_test(NAME malformed_corpus_up_to_date
         COMMAND tolvane_make_malformed --check ${CMAKE_CURRENT_SOURCE_DIR}/malformed)
