# Replays the fuzzers' inputs through both harnesses, built with the ordinary compiler and a
# replay main instead of libFuzzer (fuzz/): the generated seeds, the committed fuzz corpus, the
# malformed corpus, the regression inputs and the bundled samples. Under the sanitize preset
# they run with ASan, UBSan and leak detection, so every input must pass the harnesses'
# invariant checks cleanly.
set(TOLVANE_FUZZ_SEED_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz_seeds)
add_test(NAME fuzz_seeds COMMAND tolvane_make_seeds ${TOLVANE_FUZZ_SEED_DIR})
set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
foreach(harness open_decode open_file)
  add_test(NAME fuzz_replay_${harness}
           COMMAND ${harness}_replay ${TOLVANE_FUZZ_SEED_DIR} ${PROJECT_SOURCE_DIR}/fuzz/corpus
                   ${PROJECT_SOURCE_DIR}/tests/malformed ${PROJECT_SOURCE_DIR}/tests/regressions
                   ${PROJECT_SOURCE_DIR}/samples)
  set_tests_properties(fuzz_replay_${harness} PROPERTIES FIXTURES_REQUIRED fuzz_seeds)
endforeach()

# The tool's harnesses replay their committed corpora (fuzz/tool-corpus/<harness>), their
# regression inputs (fuzz/tool-regressions/<harness>) and the samples; inspect also the binaries
# the decoder's harnesses replay.
if(TARGET tolvane_cli_lib)
  foreach(harness describe lircd_conf formats inspect learn catalog learn_cmd)
    set(inputs ${PROJECT_SOURCE_DIR}/samples)
    foreach(dir tool-corpus tool-regressions)
      if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${dir}/${harness})
        list(APPEND inputs ${PROJECT_SOURCE_DIR}/fuzz/${dir}/${harness})
      endif()
    endforeach()
    if(harness STREQUAL "inspect")
      list(APPEND inputs ${TOLVANE_FUZZ_SEED_DIR} ${PROJECT_SOURCE_DIR}/tests/malformed
           ${PROJECT_SOURCE_DIR}/tests/regressions)
    endif()
    add_test(NAME fuzz_replay_${harness} COMMAND ${harness}_replay ${inputs})
    if(harness STREQUAL "inspect")
      set_tests_properties(fuzz_replay_${harness} PROPERTIES FIXTURES_REQUIRED fuzz_seeds)
    endif()
  endforeach()
endif()
