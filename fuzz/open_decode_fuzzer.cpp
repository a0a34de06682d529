// libFuzzer harness: the input is a binary opened from memory as every kind of remote, decoded
// with every key code, queried and closed (see fuzz_driver.cpp for the invariants it checks).
#include <cstddef>
#include <cstdint>

#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::drive_memory(data, size);
  return 0;
}
