// Refused allocations: every malloc or calloc of an AC parse is made to fail in turn, and each time
// the parse must fail cleanly and the release must free exactly what was taken; the copy of a
// command-typed binary, the file buffer and a new context fail with their own messages or results.
//
// The refusals come through the decoder's heap hooks (tests/support/heap_probe.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_tags.h"
#include "captured_ctx.h"
#include "cmd_builder.h"
#include "heap_probe.h"
#include "session.h"
#include "test_files.h"

namespace {

// A session with collected diagnostics that parses an exact-size heap copy with a probe watching.
struct probed_parse {
  message_capture log;
  dec_session s{};
  std::unique_ptr<uint8_t[]> bytes;
  size_t requests = 0;   // allocation requests of the parse
  size_t live_left = 0;  // blocks the parse took that are still held after the release

  probed_parse() {
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
  }
  ~probed_parse() { session_release(s); }
  // Parses with the fail_at-th allocation refused (0: none), releases the record when `release`,
  // and returns the parse's status.
  uint8_t parse(const std::vector<uint8_t>& binary, size_t fail_at, bool release = true) {
    bytes.reset(new uint8_t[binary.size()]);
    std::memcpy(bytes.get(), binary.data(), binary.size());
    attach_ac_binary(s, bytes.get(), uint16_t(binary.size()));
    heap_probe probe;
    probe.fail_at = fail_at;
    const uint8_t result = ac_parse(s);
    requests = probe.requests;
    if (release) {
      EXPECT_EQ(ac_release(s), DEC_OK);
      EXPECT_EQ(ac_release(s), DEC_OK);  // twice is harmless
    }
    // The record's own block stays until the session is closed.
    live_left = probe.live.size();
    if (s.ac != nullptr &&
        std::find(probe.live.begin(), probe.live.end(), s.ac) != probe.live.end())
      --live_left;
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
    total = run.requests;
    // The record, the block of its byte lists, each tag's decoded bytes, the arrays of the swing
    // tables, checksum rules and delay codes, the frame and the prepared forms.
    EXPECT_GE(total, 20u) << "the binary allocates at every kind of array";
    EXPECT_EQ(run.live_left, 0u) << "the release frees everything the parse took";
  }
  for (size_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
    probed_parse run;
    EXPECT_EQ(run.parse(bin, k), DEC_FAIL);
    EXPECT_EQ(run.printed().find("AC parse done"), std::string::npos);
    EXPECT_EQ(run.s.ac_frame, nullptr);
    EXPECT_EQ(run.live_left, 0u) << run.live_left << " blocks left after the release";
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
    // The first block is the record, the second its byte lists, the third the tag's bytes.
    EXPECT_EQ(run.parse(c.binary, 3), DEC_FAIL);
    EXPECT_EQ(run.printed(), c.printed);
  }
}

TEST(AcAllocFailure, FrameBufferFailure) {
  // The frame buffer is the last allocation of a parse but the blocks of the prepared edits (none
  // here: no setting table) and layout.
  const std::vector<uint8_t> bin = ac_binary_builder().tag(AC_TAG_DEFAULT_CODE, "03AABBCC").build();
  probed_parse count;
  ASSERT_EQ(count.parse(bin, 0, false), DEC_OK);
  EXPECT_EQ(count.s.ac->edit_plan.op, nullptr);
  ASSERT_NE(count.s.ac->layout_plan.fixed, nullptr);
  probed_parse run;
  EXPECT_EQ(run.parse(bin, count.requests - 1, false), DEC_FAIL);
  EXPECT_EQ(run.printed(), "tag(22).len = 8\n");
  EXPECT_EQ(run.s.ac_frame, nullptr);
  EXPECT_EQ(run.s.ac_frame_len, 0);
  EXPECT_EQ(run.s.ac->default_code.len, 3) << "kept for the release";

  // The layout's block refused: the parse fails as well, and the release leaves nothing.
  probed_parse layout;
  EXPECT_EQ(layout.parse(bin, count.requests), DEC_FAIL);
  EXPECT_EQ(layout.printed(), "tag(22).len = 8\n");
  EXPECT_EQ(layout.live_left, 0u);
}

// The session's own blocks: the copy of a command-typed binary given in memory and the buffer a
// file is read into. Each refusal prints its message, fails the open and leaves nothing held.
TEST(AllocFailure, OpenCopiesAndFileBuffers) {
  const std::vector<uint8_t> cmd = cmd_minimal_desc().build();
  const std::vector<uint8_t> ac = ac_base().build();
  const std::string cmd_path = write_binary("cmd", cmd);
  const std::string ac_path = write_binary("ac", ac);
  struct open_case {
    const char* name;
    uint8_t category;
    const std::string* path;  // null: from memory
    const std::vector<uint8_t>* bytes;
    const char* printed;
  };
  const open_case cases[] = {
      {"command-typed from memory", 2, nullptr, &cmd, "failed to malloc memory for binary\n"},
      {"command-typed from a file", 2, &cmd_path, nullptr, "failed to malloc memory for binary\n"},
      {"status-typed from a file", 1, &ac_path, nullptr, "\nfailed to alloc memory for binary\n"},
  };
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_ctx ctx;
    heap_probe probe;
    probe.fail_at = 1;  // the first block an open takes is the copy of the binary
    const uint8_t opened = c.path != nullptr
                               ? tolvane_open_file(ctx.ctx, c.category, 1, c.path->c_str())
                               : tolvane_open_binary(ctx.ctx, c.category, 1, c.bytes->data(),
                                                     uint16_t(c.bytes->size()));
    EXPECT_EQ(opened, 255);
    EXPECT_EQ(ctx.take(), c.printed);
    uint16_t ir_time[IR_TIME_CAPACITY];
    EXPECT_EQ(tolvane_decode(ctx.ctx, 0, ir_time, nullptr), 0) << "nothing is loaded";
    EXPECT_EQ(probe.counts().allocs, 0u);
    EXPECT_TRUE(probe.live.empty());
  }
  std::remove(cmd_path.c_str());
  std::remove(ac_path.c_str());
}

TEST(AllocFailure, NewContext) {
  heap_probe probe;
  probe.fail_at = 1;
  EXPECT_EQ(tolvane_ctx_new(nullptr), nullptr);
  probe.fail_at = 0;
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(probe.live.size(), 1u);
  tolvane_ctx_free(ctx);
  EXPECT_TRUE(probe.live.empty());
}

}  // namespace
