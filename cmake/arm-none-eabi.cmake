# Bare-metal Arm (Cortex-M) with Debian's gcc-arm-none-eabi and newlib-nano. Only the decoder
# library and the firmware under tests/embedded are built with it (cmake/embedded.cmake).
# TOLVANE_ARM_CPU names the core: cortex-m4 (hard float, Thumb-2) or cortex-m0plus (ARMv6-M).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
find_program(CMAKE_SIZE arm-none-eabi-size)
find_program(CMAKE_OBJDUMP arm-none-eabi-objdump)

set(TOLVANE_ARM_CPU cortex-m4 CACHE STRING "The Cortex-M core: cortex-m4 or cortex-m0plus")
set_property(CACHE TOLVANE_ARM_CPU PROPERTY STRINGS cortex-m4 cortex-m0plus)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_ARM_CPU)
if(TOLVANE_ARM_CPU STREQUAL "cortex-m4")
  set(_tolvane_arch "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
elseif(TOLVANE_ARM_CPU STREQUAL "cortex-m0plus")
  set(_tolvane_arch "-mcpu=cortex-m0plus -mthumb -mfloat-abi=soft")
else()
  message(FATAL_ERROR "TOLVANE_ARM_CPU must be cortex-m4 or cortex-m0plus, not ${TOLVANE_ARM_CPU}")
endif()

# newlib-nano; no C++ exceptions, RTTI or static guards, and every function and object in a
# section of its own so that the linker drops what a firmware never calls.
set(_tolvane_common "${_tolvane_arch} -ffunction-sections -fdata-sections --specs=nano.specs")
set(CMAKE_C_FLAGS_INIT "${_tolvane_common}")
set(CMAKE_CXX_FLAGS_INIT
    "${_tolvane_common} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "${_tolvane_arch}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--specs=nosys.specs -Wl,--gc-sections -nostartfiles")

# Every try_compile links a program, and a bare-metal program needs the startup files that the
# firmware brings itself: the compiler checks build a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
