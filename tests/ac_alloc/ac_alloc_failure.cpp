// AC parse under failing allocations: every malloc or calloc of a parse is made to fail in turn,
// and each time the parse must fail cleanly and the release must free exactly what was taken.
//
// This program is linked with --wrap=malloc,calloc,free (tests/ac_alloc.cmake): the decoder's
// calls go through the wrappers below, which count the blocks handed out while a parse runs and
// can refuse the n-th request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_tags.h"
#include "captured_ctx.h"
#include "session.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t n, size_t size);
extern "C" void __real_free(void* p);

namespace {

// What the wrappers do; only touched by this single-threaded test program.
struct allocation_probe {
  bool armed = false;
  size_t requests = 0;      // malloc and calloc calls while armed
  size_t fail_at = 0;       // 1-based request to refuse; 0 refuses none
  std::vector<void*> live;  // blocks handed out while armed and not yet freed
};
allocation_probe probe;

void* track(void* p) {
  if (p != nullptr) probe.live.push_back(p);
  return p;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  if (!probe.armed) return __real_malloc(size);
  if (++probe.requests == probe.fail_at) return nullptr;
  probe.armed = false;  // the bookkeeping below may allocate
  void* p = track(__real_malloc(size));
  probe.armed = true;
  return p;
}

extern "C" void* __wrap_calloc(size_t n, size_t size) {
  if (!probe.armed) return __real_calloc(n, size);
  if (++probe.requests == probe.fail_at) return nullptr;
  probe.armed = false;
  void* p = track(__real_calloc(n, size));
  probe.armed = true;
  return p;
}

extern "C" void __wrap_free(void* p) {
  for (size_t i = 0; i < probe.live.size(); ++i) {
    if (probe.live[i] == p) {
      probe.live.erase(probe.live.begin() + std::ptrdiff_t(i));
      break;
    }
  }
  __real_free(p);
}

namespace {

// A session with collected diagnostics that parses an exact-size heap copy with the probe armed.
struct probed_parse {
  message_capture log;
  dec_session s{};
  std::unique_ptr<uint8_t[]> bytes;

  probed_parse() {
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
  }
  ~probed_parse() { ac_release(s); }
  // Parses with the fail_at-th allocation refused (0: none); returns the parse's status.
  uint8_t parse(const std::vector<uint8_t>& binary, size_t fail_at) {
    bytes.reset(new uint8_t[binary.size()]);
    std::memcpy(bytes.get(), binary.data(), binary.size());
    attach_ac_binary(s, bytes.get(), uint16_t(binary.size()));
    probe.live.reserve(256);
    probe.live.clear();
    probe.requests = 0;
    probe.fail_at = fail_at;
    std::fflush(log.file);  // the memory stream does its own allocations before the probe is armed
    probe.armed = true;
    const uint8_t result = ac_parse(s);
    probe.armed = false;
    return result;
  }
  std::string printed() { return log.all(); }
};

// The same binary as the parse tests' "every tag": every kind of array gets allocated.
std::vector<uint8_t> every_tag() {
  return ac_binary_builder()
      .tag(AC_TAG_BOOT_CODE, "9000,4500")
      .tag(AC_TAG_ZERO, "560,560")
      .tag(AC_TAG_ONE, "560,1690")
      .tag(AC_TAG_DELAY_CODE, "12&560,8000|-1&560,20000")
      .tag(AC_TAG_SPARE_NUMBER, "7")
      .tag(AC_TAG_POWER, "020920020900")
      .tag(AC_TAG_DEFAULT_CODE, "0DC3400000A00020000020000500")
      .tag(AC_TAG_TEMP, "020108")
      .tag(AC_TAG_MODE, "0206200206800206000206C0020640")
      .tag(AC_TAG_WIND_SPEED, "0204A0020460020440020420")
      .tag(AC_TAG_SWING, "0202000202E0")
      .tag(AC_TAG_CHECKSUM, "0401000C0C|0705180000020406")
      .tag(AC_TAG_SOLO_FUNCTION, "0106")
      .tag(AC_TAG_FUNCTION_CODE, "03010B0503020B06")
      .tag(AC_TAG_TEMP_BITS, "0310130101101302")
      .tag(AC_TAG_MODE_BITS, "030003010300030203000303")
      .tag(AC_TAG_WIND_SPEED_BITS, "0300020103000202")
      .tag(AC_TAG_SWING_BITS, "0300010103000100")
      .tag(AC_TAG_FUNCTION_CODE_BITS, "0406000101")
      .tag(AC_TAG_MODE_LIMIT_3, "S")
      .tag(AC_TAG_SWING_INFO, "0,1")
      .tag(AC_TAG_BIT_NUM, "-1&4")
      .build();
}

TEST(AcAllocFailure, EveryRefusedAllocationFailsTheParseAndLeaksNothing) {
  const std::vector<uint8_t> bin = every_tag();
  size_t total = 0;
  {
    probed_parse run;
    ASSERT_EQ(run.parse(bin, 0), DEC_OK);
    total = probe.requests;
    EXPECT_GT(total, 30u) << "the binary allocates at every kind of array";
    ac_release(run.s);
    EXPECT_TRUE(probe.live.empty()) << "the release frees everything the parse took";
  }
  for (size_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
    probed_parse run;
    EXPECT_EQ(run.parse(bin, k), DEC_FAIL);
    EXPECT_EQ(run.printed().find("AC parse done"), std::string::npos);
    EXPECT_EQ(run.s.ac_frame, nullptr);
    EXPECT_EQ(ac_release(run.s), DEC_OK);
    EXPECT_TRUE(probe.live.empty()) << probe.live.size() << " blocks left after the release";
    EXPECT_EQ(ac_release(run.s), DEC_OK);  // twice is harmless
  }
}

TEST(AcAllocFailure, FunctionCodeFailureMessages) {
  struct message_case {
    const char* name;
    std::vector<uint8_t> binary;
    const char* printed;
  };
  const message_case cases[] = {
      {"tag 29", ac_binary_builder().tag(AC_TAG_FUNCTION_CODE, "03010B05").build(),
       "tag(29).len = 8\n\nfunction code parse error\n"},
      {"tag 34", ac_binary_builder().tag(AC_TAG_FUNCTION_CODE_BITS, "0406000101").build(),
       "tag(34).len = 10\n"},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.name);
    probed_parse run;
    EXPECT_EQ(run.parse(c.binary, 1), DEC_FAIL);
    EXPECT_EQ(run.printed(), c.printed);
  }
}

TEST(AcAllocFailure, FrameBufferFailure) {
  // The frame buffer is the last allocation of a parse.
  const std::vector<uint8_t> bin = ac_binary_builder().tag(AC_TAG_DEFAULT_CODE, "03AABBCC").build();
  probed_parse count;
  ASSERT_EQ(count.parse(bin, 0), DEC_OK);
  const size_t last = probe.requests;
  probed_parse run;
  EXPECT_EQ(run.parse(bin, last), DEC_FAIL);
  EXPECT_EQ(run.printed(), "tag(22).len = 8\n");
  EXPECT_EQ(run.s.ac_frame, nullptr);
  EXPECT_EQ(run.s.ac_frame_len, 0);
  EXPECT_EQ(run.s.ac.default_code.len, 3) << "kept for the release";
}

}  // namespace
