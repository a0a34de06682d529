// libFuzzer harness: the input is written to a file and opened through the file entry points,
// and every result is compared with the same bytes opened from memory.
#include <cstddef>
#include <cstdint>

#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::drive_file(data, size);
  return 0;
}
