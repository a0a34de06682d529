// The binaries the test firmware runs and what the host observed for each (fw_run.h): written by
// the host program fw_expect into fw_cases.cpp, read-only data in the firmware's flash.
#pragma once

#include <stdint.h>

struct fw_case {
  const char* name;  // where the binary comes from, e.g. "samples/ac_sample.bin"
  uint8_t category;
  uint8_t sub_cate;
  const uint8_t* bytes;
  uint16_t length;
  const uint16_t* expected;  // the host's stream of fw_run
  uint32_t expected_count;
};

extern const fw_case FW_CASES[];
extern const uint32_t FW_CASE_COUNT;
// The stream of an air-conditioner open that is refused (an empty binary).
extern const uint16_t FW_REFUSED[];
extern const uint32_t FW_REFUSED_COUNT;
