# The bare-metal build (cmake/arm-none-eabi.cmake, the embedded-* presets): the decoder library,
# the same without the air-conditioner part, the firmware of tests/embedded, the size report and
# the stack check. Nothing of the host build (tool, bindings, host tests) is made.
include(ExternalProject)

option(TOLVANE_DIAGNOSTICS "Print the decoder's messages through the C library's stdio" OFF)
option(TOLVANE_FILE_IO "Opening binaries from files (dec_open_file, tolvane_open_file)" OFF)
option(TOLVANE_HEAP "The C library's allocator behind tolvane_ctx_new and the process-wide opens"
       OFF)
# The bounds the size report and the stack check hold the build to (bytes): the targets where
# they are met (the command-typed decoder's flash, the stack, the whole decoder's flash with
# link-time optimisation on both cores), today's figure with a little room where not (the whole
# decoder's flash without link-time optimisation), so that growth shows. docs/embedded.md has the
# figures.
if(TOLVANE_ARM_CPU STREQUAL "cortex-m4")
  set(_tolvane_flash 13056)
  set(_tolvane_flash_lto 12288)
else()
  set(_tolvane_flash 13824)
  set(_tolvane_flash_lto 12288)
endif()
set(TOLVANE_FLASH_BOUND ${_tolvane_flash} CACHE STRING
    "Most flash the decoder may take in the minimal firmware")
set(TOLVANE_FLASH_LTO_BOUND ${_tolvane_flash_lto} CACHE STRING
    "Most flash the decoder may take in the minimal firmware with link-time optimisation")
set(TOLVANE_FLASH_CMD_BOUND 6144 CACHE STRING
    "Most flash the command-typed decoder may take in its minimal firmware (with -flto too)")
set(TOLVANE_STACK_BOUND 1024 CACHE STRING "Most stack the deepest open, press or query may take")
# The memory a context placed by tolvane_ctx_init takes with a binary of the samples or the
# corpus open (the binary itself read in place): the minimal firmware's context buffer, and the
# test firmware's check of every binary. An air conditioner's is the target, 2,560 B (met); a
# command-typed binary's is the target too, 512 B (met): a build for size keeps no plan, its
# press walks the frame items from the binary, so that every one opens in the context and the
# loaded state alone.
set(TOLVANE_RAM_AC_BOUND 2560 CACHE STRING
    "Most memory a context with an air-conditioner binary open may take")
set(TOLVANE_RAM_CMD_BOUND 512 CACHE STRING
    "Least memory a context must open every command-typed binary in")
set(TOLVANE_RAM_CMD_PLANS_BOUND 512 CACHE STRING
    "Most memory a context with a command-typed binary open may take")

set(TOLVANE_FW_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/embedded)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# ---- The decoder library: the whole of it, and the command-typed part alone ----
# Each also with link-time optimisation (the _lto libraries), which lets the linker inline across
# the decoder's files and drop more; the size report gives both.
function(tolvane_embedded_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/core/decoder/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/decoder/src)
  target_compile_options(${name} PRIVATE ${TOLVANE_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    TOLVANE_DIAGNOSTICS=$<BOOL:${TOLVANE_DIAGNOSTICS}> TOLVANE_FILE_IO=$<BOOL:${TOLVANE_FILE_IO}>)
  # Also for the firmware that includes the decoder's heap.h (the test firmware's hooks).
  target_compile_definitions(${name} PUBLIC TOLVANE_HEAP=$<BOOL:${TOLVANE_HEAP}>)
  add_library(${name}_lto STATIC ${ARGN})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_OPTIONS
                   COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    set_property(TARGET ${name}_lto PROPERTY ${property} $<TARGET_PROPERTY:${name},${property}>)
  endforeach()
  set_target_properties(${name}_lto PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
  # -fcallgraph-info writes each object's call graph with its functions' stack use beside the
  # object (<object>.ci), which scripts/embedded-report.py reads for the deepest call chain.
  target_compile_options(${name} PRIVATE -fstack-usage -fcallgraph-info=su)
endfunction()

tolvane_embedded_library(tolvane_core ${TOLVANE_CORE_SOURCES})
set(_tolvane_cmd_sources ${TOLVANE_CORE_SOURCES})
list(FILTER _tolvane_cmd_sources EXCLUDE REGEX "/(ac_[a-z_]+|recognize_ac)\\.cpp$")
list(APPEND _tolvane_cmd_sources core/decoder/src/ac_absent.cpp)
tolvane_embedded_library(tolvane_core_cmd ${_tolvane_cmd_sources})
set(_tolvane_ac_sources ${TOLVANE_CORE_SOURCES})
list(FILTER _tolvane_ac_sources EXCLUDE REGEX "/(cmd_[a-z_]+|recognize_cmd)\\.cpp$")
list(APPEND _tolvane_ac_sources core/decoder/src/cmd_absent.cpp)
tolvane_embedded_library(tolvane_core_ac ${_tolvane_ac_sources})

# ---- Firmware ----
# The board each core's firmware runs on under qemu, and its memory, which the link holds every
# firmware to: the Cortex-M4 on the MPS2 AN386 (4 MB of code memory, 4 MB of RAM), the Cortex-M0+
# on the micro:bit (an nRF51, ARMv6-M: 256 KB of flash, 16 KB of RAM). The test firmware's
# binaries and expected values (about 1.3 MB) fit the micro:bit's flash only in parts
# (TOLVANE_FW_PARTS firmware, each with some of them), and its context memory and stack are
# smaller there.
if(TOLVANE_ARM_CPU STREQUAL "cortex-m4")
  set(TOLVANE_FW_QEMU_BOARD -M mps2-an386 -cpu cortex-m4)
  set(_tolvane_fw_memory)
  set(TOLVANE_FW_PARTS 1)
  set(_tolvane_fw_ctx_memory 8192)
  set(_tolvane_fw_stack 16384)
else()
  set(TOLVANE_FW_QEMU_BOARD -M microbit)
  set(_tolvane_fw_memory -Wl,--defsym=__flash_length=256K -Wl,--defsym=__ram_length=16K)
  set(TOLVANE_FW_PARTS 8)
  set(_tolvane_fw_ctx_memory 4096)
  set(_tolvane_fw_stack 6144)
endif()

add_library(tolvane_fw_startup OBJECT ${TOLVANE_FW_DIR}/startup.c)
target_compile_options(tolvane_fw_startup PRIVATE -Wall -Wextra -Werror)

# A firmware: startup, the given sources, one decoder library; heap and stack reserved in RAM.
function(tolvane_firmware name library heap stack)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:tolvane_fw_startup>)
  set_target_properties(${name} PROPERTIES SUFFIX .elf)
  target_include_directories(${name} PRIVATE ${TOLVANE_FW_DIR})
  target_link_libraries(${name} PRIVATE ${library})
  target_compile_options(${name} PRIVATE ${TOLVANE_WARNINGS})
  target_link_options(${name} PRIVATE -T${TOLVANE_FW_DIR}/link.ld
    -Wl,--defsym=__heap_size=${heap} -Wl,--defsym=__stack_size=${stack} ${_tolvane_fw_memory}
    -Wl,-Map=$<TARGET_FILE:${name}>.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TOLVANE_FW_DIR}/link.ld)
endfunction()

# The binaries of the minimal firmware, as C arrays.
function(tolvane_embed_binary out input symbol)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DNAME=${symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_binary.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_binary.cmake VERBATIM)
endfunction()
tolvane_embed_binary(${CMAKE_BINARY_DIR}/ac_sample.c
                     ${CMAKE_CURRENT_SOURCE_DIR}/samples/ac_sample.bin FW_BINARY)
tolvane_embed_binary(${CMAKE_BINARY_DIR}/tv_sub1.c
                     ${CMAKE_CURRENT_SOURCE_DIR}/samples/tv_sub1.bin FW_BINARY)

# The minimal firmware: one binary opened from flash, one key pressed. An air conditioner with
# the queries (the decoder as a whole), one without, and a command-typed remote on the library
# without the air-conditioner part; each with and without link-time optimisation. The baseline
# firmware is the same without the decoder: what the others take beyond it is the decoder's.
foreach(lto "" _lto)
  tolvane_firmware(fw_minimal_ac${lto} tolvane_core${lto} 0 2048
                   ${TOLVANE_FW_DIR}/minimal.cpp ${CMAKE_BINARY_DIR}/ac_sample.c)
  target_compile_definitions(fw_minimal_ac${lto} PRIVATE FW_CATEGORY=1 FW_SUB_CATE=1 FW_QUERIES=1
                             FW_CTX_BYTES=${TOLVANE_RAM_AC_BOUND})
  tolvane_firmware(fw_minimal_ac_press${lto} tolvane_core${lto} 0 2048
                   ${TOLVANE_FW_DIR}/minimal.cpp ${CMAKE_BINARY_DIR}/ac_sample.c)
  target_compile_definitions(fw_minimal_ac_press${lto} PRIVATE
                             FW_CATEGORY=1 FW_SUB_CATE=1 FW_QUERIES=0
                             FW_CTX_BYTES=${TOLVANE_RAM_AC_BOUND})
  tolvane_firmware(fw_minimal_ac_only${lto} tolvane_core_ac${lto} 0 2048
                   ${TOLVANE_FW_DIR}/minimal.cpp ${CMAKE_BINARY_DIR}/ac_sample.c)
  target_compile_definitions(fw_minimal_ac_only${lto} PRIVATE
                             FW_CATEGORY=1 FW_SUB_CATE=1 FW_QUERIES=1
                             FW_CTX_BYTES=${TOLVANE_RAM_AC_BOUND})
  tolvane_firmware(fw_minimal_cmd${lto} tolvane_core_cmd${lto} 0 2048
                   ${TOLVANE_FW_DIR}/minimal.cpp ${CMAKE_BINARY_DIR}/tv_sub1.c)
  target_compile_definitions(fw_minimal_cmd${lto} PRIVATE FW_CATEGORY=2 FW_SUB_CATE=1 FW_QUERIES=0
                             FW_CTX_BYTES=${TOLVANE_RAM_CMD_BOUND})
endforeach()
foreach(fw fw_minimal_ac_lto fw_minimal_ac_press_lto fw_minimal_ac_only_lto fw_minimal_cmd_lto)
  set_target_properties(${fw} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endforeach()
add_executable(fw_baseline ${TOLVANE_FW_DIR}/minimal.cpp $<TARGET_OBJECTS:tolvane_fw_startup>)
set_target_properties(fw_baseline PROPERTIES SUFFIX .elf)
target_include_directories(fw_baseline PRIVATE ${TOLVANE_FW_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/core/decoder/include)
target_compile_definitions(fw_baseline PRIVATE FW_BASELINE=1)
target_link_options(fw_baseline PRIVATE -T${TOLVANE_FW_DIR}/link.ld
  -Wl,--defsym=__heap_size=0 -Wl,--defsym=__stack_size=2048 ${_tolvane_fw_memory})

# ---- The test firmware, on both cores ----
# What the test firmware must observe, written by the host library: the host half is configured
# and built as a project of its own with the build machine's compiler.
set(_tolvane_host_dir ${CMAKE_BINARY_DIR}/host)
# TOLVANE_HOST_COMPILER_LAUNCHER: a compiler launcher for the host half, if any.
set(_tolvane_host_args -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR})
if(TOLVANE_HOST_COMPILER_LAUNCHER)
  list(APPEND _tolvane_host_args -DCMAKE_CXX_COMPILER_LAUNCHER=${TOLVANE_HOST_COMPILER_LAUNCHER}
       -DCMAKE_C_COMPILER_LAUNCHER=${TOLVANE_HOST_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(tolvane_fw_host
  SOURCE_DIR ${TOLVANE_FW_DIR}/host
  BINARY_DIR ${_tolvane_host_dir}
  CMAKE_ARGS ${_tolvane_host_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_tolvane_host_dir} --target fw_expect
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_tolvane_host_dir}/fw_expect)
file(GLOB _tolvane_fw_inputs CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/samples/*.bin ${CMAKE_CURRENT_SOURCE_DIR}/samples/*.json
     ${CMAKE_CURRENT_SOURCE_DIR}/bench/corpus/*.bin ${CMAKE_CURRENT_SOURCE_DIR}/bench/corpus/manifest.txt
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/malformed/*.bin
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/malformed/manifest.txt)
# One source of binaries and expected values per part (fw_cases.cpp when there is one part).
math(EXPR _tolvane_fw_last_part "${TOLVANE_FW_PARTS} - 1")
set(_tolvane_fw_case_files)
foreach(index RANGE ${_tolvane_fw_last_part})
  if(TOLVANE_FW_PARTS EQUAL 1)
    list(APPEND _tolvane_fw_case_files ${CMAKE_BINARY_DIR}/fw_cases.cpp)
  else()
    list(APPEND _tolvane_fw_case_files ${CMAKE_BINARY_DIR}/fw_cases_${index}.cpp)
  endif()
endforeach()
add_custom_command(OUTPUT ${_tolvane_fw_case_files}
  COMMAND ${_tolvane_host_dir}/fw_expect ${CMAKE_CURRENT_SOURCE_DIR}/samples
          ${CMAKE_CURRENT_SOURCE_DIR}/bench/corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/malformed
          ${_tolvane_fw_case_files}
  DEPENDS tolvane_fw_host ${_tolvane_host_dir}/fw_expect ${_tolvane_fw_inputs}
  COMMENT "Running the host library over the samples and corpora for the test firmware"
  VERBATIM)

# The test firmware, with the whole decoder (with and without link-time optimisation), with the
# command-typed part alone and with the air-conditioner part alone; one of each per part.
set(_tolvane_fw_tests)
foreach(index RANGE ${_tolvane_fw_last_part})
  set(part "")
  if(TOLVANE_FW_PARTS GREATER 1)
    set(part _${index})
  endif()
  add_library(tolvane_fw_cases${part} OBJECT ${CMAKE_BINARY_DIR}/fw_cases${part}.cpp)
  target_include_directories(tolvane_fw_cases${part} PRIVATE ${TOLVANE_FW_DIR})
  foreach(fw fw_test:tolvane_core:0:0 fw_test_lto:tolvane_core_lto:0:0
             fw_test_cmd:tolvane_core_cmd:1:0 fw_test_ac:tolvane_core_ac:0:1)
    string(REPLACE ":" ";" fw "${fw}")
    list(GET fw 0 name)
    list(GET fw 1 library)
    list(GET fw 2 command_only)
    list(GET fw 3 ac_only)
    set(name ${name}${part})
    tolvane_firmware(${name} ${library} 0 ${_tolvane_fw_stack}
                     ${TOLVANE_FW_DIR}/fw_test.cpp $<TARGET_OBJECTS:tolvane_fw_cases${part}>)
    target_compile_definitions(${name} PRIVATE TOLVANE_FW_COMMAND_ONLY=${command_only}
                               TOLVANE_FW_AC_ONLY=${ac_only}
                               TOLVANE_FW_CTX_MEMORY=${_tolvane_fw_ctx_memory}
                               TOLVANE_FW_RAM_AC_BOUND=${TOLVANE_RAM_AC_BOUND}
                               TOLVANE_FW_RAM_CMD_BOUND=${TOLVANE_RAM_CMD_BOUND}
                               TOLVANE_FW_RAM_CMD_PLANS_BOUND=${TOLVANE_RAM_CMD_PLANS_BOUND})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/decoder/src)
    if(library MATCHES "_lto$")
      set_target_properties(${name} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
    list(APPEND _tolvane_fw_tests ${name})
  endforeach()
endforeach()

# ---- Tests: the firmware under the emulator, the size report, the stack check ----
# A firmware passes when it exits with 0, which the test firmware does only when every value
# agrees; its lines name what differs.
find_program(TOLVANE_QEMU_ARM qemu-system-arm)
set(_tolvane_report ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embedded-report.py)
if(TOLVANE_QEMU_ARM)
  foreach(fw ${_tolvane_fw_tests} fw_minimal_ac fw_minimal_ac_lto fw_minimal_ac_only_lto
             fw_minimal_cmd_lto)
    add_test(NAME embedded_${fw}
             COMMAND ${TOLVANE_QEMU_ARM} ${TOLVANE_FW_QEMU_BOARD} -nographic -monitor none
                     -serial null -semihosting-config enable=on,target=native
                     -kernel $<TARGET_FILE:${fw}>)
    set_tests_properties(embedded_${fw} PROPERTIES TIMEOUT 120)
  endforeach()
  foreach(fw ${_tolvane_fw_tests})
    set_tests_properties(embedded_${fw} PROPERTIES FAIL_REGULAR_EXPRESSION "^FAIL |\nFAIL |fault: ")
  endforeach()
else()
  message(STATUS "qemu-system-arm not found: the firmware is built but not run")
endif()
set(_tolvane_size_args)
foreach(fw fw_minimal_ac:tolvane_core fw_minimal_ac_press:tolvane_core
           fw_minimal_ac_only:tolvane_core_ac fw_minimal_cmd:tolvane_core_cmd)
  string(REPLACE ":" ";" fw "${fw}")
  list(GET fw 0 name)
  list(GET fw 1 library)
  list(APPEND _tolvane_size_args
       --firmware $<TARGET_FILE:${name}>=$<TARGET_FILE_NAME:${library}>
       --firmware $<TARGET_FILE:${name}_lto>=)
endforeach()
add_test(NAME embedded_size
         COMMAND ${Python3_EXECUTABLE} ${_tolvane_report} size
                 --size ${CMAKE_SIZE} --library $<TARGET_FILE:tolvane_core>
                 --baseline $<TARGET_FILE:fw_baseline> ${_tolvane_size_args}
                 --bound fw_minimal_ac=${TOLVANE_FLASH_BOUND}
                 --bound fw_minimal_ac_lto=${TOLVANE_FLASH_LTO_BOUND}
                 --bound fw_minimal_cmd=${TOLVANE_FLASH_CMD_BOUND}
                 --bound fw_minimal_cmd_lto=${TOLVANE_FLASH_CMD_BOUND}
                 --target fw_minimal_ac=12288 --target fw_minimal_ac_lto=12288
                 --target fw_minimal_cmd=6144 --target fw_minimal_cmd_lto=6144)
# A key press of an air conditioner goes through the key handlers' table.
add_test(NAME embedded_stack
         COMMAND ${Python3_EXECUTABLE} ${_tolvane_report} stack
                 --objects ${CMAKE_BINARY_DIR}/CMakeFiles/tolvane_core.dir
                 --indirect "ac_decode=^uint8_t handle_"
                 --bound ${TOLVANE_STACK_BOUND})
