// Entry points: category, sub-category and key-code checks, messages, lifecycle, separate contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "captured_ctx.h"
#include "cmd_builder.h"
#include "decode_keys.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

// The minimal command-typed binary of sub_cate 1 (cmd_minimal_desc): symbols 0, 3 and 4 with one
// cycle each, a direct item for symbol 0 and a 4-bit data item, least significant bit first,
// from column 1; every one of the 24 rows holds row_byte.
std::vector<uint8_t> minimal_cmd(uint8_t row_byte, uint16_t lead_mark = 900) {
  return cmd_with([&](cmd_binary_desc& d) {
    d.symbols[0] = {{0, lead_mark, 450}};
    d.rows.assign(24, row_byte);
  });
}

}  // namespace

TEST(Session, VersionIsFixed) {
  EXPECT_STREQ(dec_version(), "1.5.3");
  EXPECT_EQ(dec_version(), dec_version());
}

TEST(Session, DecodeBeforeAnyOpenFailsTheKeyCodeTest) {
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  EXPECT_EQ(c.take(), "remote_category = 0, KEY_CODE_MAX = 0\nkey_code exceeded!\n");
}

TEST(Session, CategoryAndSubCategoryChecks) {
  struct check_case {
    const char* name;
    uint8_t category, sub_cate;
    const char* file_message;    // dec_open_file
    const char* binary_message;  // dec_open_binary
  };
  const check_case cases[] = {
      {"category 0", 0, 1, "wrong remote category : 0\n", "wrong remote category\n"},
      {"category 15", 15, 1, "wrong remote category : 15\n", "wrong remote category\n"},
      {"category 255", 255, 1, "wrong remote category : 255\n", "wrong remote category\n"},
      {"AC with sub_cate 0", 1, 0, "wrong remote sub category : 0\n",
       "wrong remote sub category : 0\n"},
      {"TV with sub_cate 3", 2, 3, "wrong remote sub category : 3\n",
       "wrong remote sub category : 3\n"},
  };
  const std::vector<uint8_t> bytes = minimal_cmd(0x05);
  for (const check_case& k : cases) {
    SCOPED_TRACE(k.name);
    captured_ctx c;
    EXPECT_EQ(tolvane_open_file(c.ctx, k.category, k.sub_cate, "/nonexistent"), 255);
    EXPECT_EQ(c.take(), k.file_message);
    EXPECT_EQ(
        tolvane_open_binary(c.ctx, k.category, k.sub_cate, bytes.data(), uint16_t(bytes.size())),
        255);
    EXPECT_EQ(c.take(), k.binary_message);
  }
}

TEST(Session, KeyCodeLimitFollowsTheRecordedCategory) {
  // A refused sub-category still records the category, which is enough for the key-code test.
  struct limit_case {
    uint8_t category;
    uint8_t first_refused;
  };
  const limit_case cases[] = {{1, 14}, {2, 24}, {3, 24}, {4, 14}, {11, 24}, {14, 14}};
  uint16_t ir_time[IR_TIME_CAPACITY];
  for (const limit_case& k : cases) {
    SCOPED_TRACE(int(k.category));
    captured_ctx c;
    ASSERT_EQ(tolvane_open_binary(c.ctx, k.category, 0, nullptr, 0), 255);
    c.take();
    EXPECT_EQ(tolvane_decode(c.ctx, uint8_t(k.first_refused - 1), ir_time, nullptr), 0);
    EXPECT_EQ(c.take().find("key_code exceeded!"), std::string::npos);
    EXPECT_EQ(tolvane_decode(c.ctx, k.first_refused, ir_time, nullptr), 0);
    EXPECT_EQ(c.take(), "remote_category = " + std::to_string(k.category) + ", KEY_CODE_MAX = " +
                            std::to_string(k.first_refused) + "\nkey_code exceeded!\n");
    EXPECT_EQ(dec_key_code_max(k.category), k.first_refused);
  }
  EXPECT_EQ(dec_key_code_max(0), 0);
  EXPECT_EQ(dec_key_code_max(15), 0);
}

TEST(Session, FilesThatCannotBeRead) {
  captured_ctx c;
  EXPECT_EQ(tolvane_open_file(c.ctx, 2, 1, "/nonexistent/tv.bin"), 255);
  EXPECT_EQ(c.take(), "file open failed\n");
  EXPECT_EQ(tolvane_open_file(c.ctx, 1, 1, "/nonexistent/ac.bin"), 255);
  EXPECT_EQ(c.take(), "\nfile open failed\n");
  EXPECT_EQ(tolvane_open_file(c.ctx, 2, 1, nullptr), 255);
  EXPECT_EQ(c.take(), "file open failed\n");

  // An empty file is refused with no message, for both kinds; the close frees nothing more.
  const std::string empty = write_binary("empty", {});
  EXPECT_EQ(tolvane_open_file(c.ctx, 2, 1, empty.c_str()), 255);
  EXPECT_EQ(tolvane_open_file(c.ctx, 1, 1, empty.c_str()), 255);
  EXPECT_EQ(c.take(), "");
  EXPECT_EQ(tolvane_close(c.ctx), 0);
  EXPECT_EQ(c.take(), "ac binary close\n");
  // A directory opens but delivers nothing.
  EXPECT_EQ(tolvane_open_file(c.ctx, 2, 1, ::testing::TempDir().c_str()), 255);
  c.take();
  // A file longer than any binary can be is refused before anything is allocated.
  const std::string big = write_binary("big", std::vector<uint8_t>(0x10000, 0));
  EXPECT_EQ(tolvane_open_file(c.ctx, 2, 1, big.c_str()), 255);
  EXPECT_EQ(tolvane_open_file(c.ctx, 1, 1, big.c_str()), 255);
  EXPECT_EQ(c.take(), "binary file too large\nbinary file too large\n");
  tolvane_close(c.ctx);
  std::remove(big.c_str());
  std::remove(empty.c_str());
}

TEST(Session, CloseReportsTheKindOfBinary) {
  captured_ctx c;
  EXPECT_EQ(tolvane_close(c.ctx), 0);
  EXPECT_EQ(c.take(), "ac binary close\n");
  EXPECT_EQ(tolvane_close(c.ctx), 0);  // twice is harmless
  EXPECT_EQ(c.take(), "ac binary close\n");
  const std::vector<uint8_t> bytes = minimal_cmd(0x05);
  ASSERT_EQ(tolvane_open_binary(c.ctx, 2, 1, bytes.data(), uint16_t(bytes.size())), 0);
  c.take();
  EXPECT_EQ(tolvane_close(c.ctx), 0);
  EXPECT_EQ(c.take(), "tv binary close\n");
}

TEST(Session, CommandTypedFromMemoryAndFromFileAgree) {
  const std::vector<uint8_t> bytes = minimal_cmd(0x05);
  const std::vector<uint16_t> want = {900, 450, 50, 150, 50, 50, 50, 150, 50, 50};
  const std::string path = write_binary("minimal", bytes);

  captured_ctx c;
  ASSERT_EQ(tolvane_open_binary(c.ctx, 2, 1, bytes.data(), uint16_t(bytes.size())), 0);
  EXPECT_EQ(decode_keys(c.ctx, {0, 23}), (key_presses{want, want}));
  tolvane_close(c.ctx);

  ASSERT_EQ(tolvane_open_file(c.ctx, 2, 1, path.c_str()), 0);
  EXPECT_EQ(decode_keys(c.ctx, {0, 23}), (key_presses{want, want}));
  tolvane_close(c.ctx);
  std::remove(path.c_str());
}

TEST(Session, CallerBytesAreNotNeededAfterTheOpen) {
  // Both kinds: a command-typed binary is copied, a status-typed one parsed whole at the open.
  struct kind_case {
    const char* name;
    uint8_t category;
    std::vector<uint8_t> bytes;
    const ac_status* status;
  };
  const ac_status st = {};
  const kind_case cases[] = {
      {"command-typed", 2, minimal_cmd(0x05), nullptr},
      {"status-typed", 1, ac_base().build(), &st},
  };
  for (const kind_case& k : cases) {
    SCOPED_TRACE(k.name);
    const key_presses want = decode_keys(k.bytes, k.category, 1, {0, 0}, k.status);
    ASSERT_EQ(want.size(), 2u);
    ASSERT_FALSE(want[0].empty());
    captured_ctx c;
    auto* copy = new uint8_t[k.bytes.size()];
    std::copy(k.bytes.begin(), k.bytes.end(), copy);
    ASSERT_EQ(tolvane_open_binary(c.ctx, k.category, 1, copy, uint16_t(k.bytes.size())), 0);
    std::fill(copy, copy + k.bytes.size(), 0xEE);
    delete[] copy;  // the sanitizer build catches any later read
    EXPECT_EQ(decode_keys(c.ctx, {0, 0}, k.status), want);
    tolvane_close(c.ctx);
  }
}

TEST(Session, WindDirIsCheckedButDoesNotChangeTheFrame) {
  // The AC sample has four wind-direction positions; every key sends the same durations whether
  // wind_dir is 0 or 1, and the swing and wind-fix keys move the direction as they always do.
  const std::vector<uint8_t> ac = read_bytes(sample_file("ac_sample.bin"));
  ASSERT_FALSE(ac.empty());
  const std::vector<uint8_t> keys = {AC_KEY_POWER,      AC_KEY_WIND_FIX, AC_KEY_WIND_FIX,
                                     AC_KEY_SWING,      AC_KEY_WIND_FIX, AC_KEY_MODE,
                                     AC_KEY_WIND_SPEED, AC_KEY_TEMP_UP,  AC_KEY_TEMP_DOWN};
  ac_status st = {AC_POWER_ON, 8, AC_MODE_COOL, 0, AC_WIND_SPEED_LOW, {0, 0, 0}, 1};
  const key_presses with_0 = decode_keys(ac, 1, 1, keys, &st);
  st.wind_dir = 1;
  const key_presses with_1 = decode_keys(ac, 1, 1, keys, &st);
  ASSERT_EQ(with_0.size(), keys.size());
  for (const std::vector<uint16_t>& press : with_0) EXPECT_FALSE(press.empty());
  EXPECT_EQ(with_0, with_1);
  EXPECT_NE(with_0[1], with_0[2]) << "the wind-fix key steps to the next position";
  EXPECT_NE(with_0[2], with_0[3]) << "the swing key sends the swing position";
  st.wind_dir = 2;
  EXPECT_EQ(decode_keys(ac, 1, 1, {AC_KEY_POWER}, &st), key_presses{{}}) << "out of its range";
}

TEST(Session, NothingIsDecodedAfterCloseOrAFailedOpen) {
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  const std::vector<uint8_t> good = minimal_cmd(0x05);
  ASSERT_EQ(tolvane_open_binary(c.ctx, 2, 1, good.data(), uint16_t(good.size())), 0);
  tolvane_close(c.ctx);
  c.take();
  // The category is kept, so the key-code test passes, but nothing is loaded any more.
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  EXPECT_EQ(c.take(), "remote_category = 2, KEY_CODE_MAX = 24\n");

  // A refused sub-category still replaces the session: the binary opened before it is gone, so
  // the larger key-code range of the new category never meets its rows.
  ASSERT_EQ(tolvane_open_binary(c.ctx, 4, 1, good.data(), uint16_t(good.size())), 0);
  EXPECT_EQ(tolvane_open_binary(c.ctx, 2, 3, good.data(), uint16_t(good.size())), 255);
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  EXPECT_EQ(tolvane_decode(c.ctx, 20, ir_time, nullptr), 0);

  std::vector<uint8_t> bad = good;
  bad[52] = 'I';  // the magic becomes "Irda"
  EXPECT_EQ(tolvane_open_binary(c.ctx, 2, 1, bad.data(), uint16_t(bad.size())), 255);
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  tolvane_close(c.ctx);
}

TEST(Session, OpeningOverALoadedBinaryReplacesIt) {
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  const std::vector<uint8_t> first = minimal_cmd(0x05, 900);
  const std::vector<uint8_t> second = minimal_cmd(0x05, 1200);
  ASSERT_EQ(tolvane_open_binary(c.ctx, 2, 1, first.data(), uint16_t(first.size())), 0);
  ASSERT_EQ(tolvane_open_binary(c.ctx, 2, 1, second.data(), uint16_t(second.size())), 0);
  ASSERT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 10);
  EXPECT_EQ(ir_time[0], 1200);
  tolvane_close(c.ctx);  // the leak checker of the sanitizer build proves the first was freed
}

TEST(Session, StatusTypedDecodeChecksTheStatus) {
  // Every tag absent: the parse succeeds with an empty default code.
  const std::vector<uint8_t> ac = ac_binary_builder().build();
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  ASSERT_EQ(tolvane_open_binary(c.ctx, 1, 1, ac.data(), uint16_t(ac.size())), 0);
  c.take();

  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  EXPECT_EQ(c.take(), "remote_category = 1, KEY_CODE_MAX = 14\n");

  const std::string status_line =
      "ac status is not null in decode core : power = 0, mode = 0, temp = 15, wind_dir = 0, "
      "wind_speed = 0, change_wind_direction = 0, key_code = 0\n";
  ac_status st = {};
  st.temp = 15;
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, &st), 0);
  EXPECT_EQ(c.take(), "remote_category = 1, KEY_CODE_MAX = 14\n" + status_line);
  st.temp = 0;
  st.change_wind_direction = 2;
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, &st), 0);
  tolvane_close(c.ctx);
}

TEST(Session, StatusTypedDecodeWithoutAnArrayStillReportsTheKeyPress) {
  // A null ir_time follows the steps and their messages up to the point where the array would
  // first be written, and nothing of the session changes.
  struct null_array_case {
    const char* name;
    std::vector<uint8_t> binary;
    uint8_t key_code;
    const char* printed;  // after the category and status lines
  };
  const null_array_case cases[] = {
      {"unsupported key code", ac_base().build(), 4, "unsupported key_code\n"},
      {"key code 12", ac_base().build(), 12, "unsupported key_code\n"},
      {"empty default code", ac_binary_builder().build(), 0, "\ndefault code is empty\n"},
      {"a key press that would send", ac_base().build(), 0, ""},
  };
  for (const null_array_case& k : cases) {
    SCOPED_TRACE(k.name);
    captured_ctx c;
    ASSERT_EQ(tolvane_open_binary(c.ctx, 1, 1, k.binary.data(), uint16_t(k.binary.size())), 0);
    c.take();
    const ac_status st = {};
    EXPECT_EQ(tolvane_decode(c.ctx, k.key_code, nullptr, &st), 0);
    EXPECT_EQ(c.take(),
              "remote_category = 1, KEY_CODE_MAX = 14\n"
              "ac status is not null in decode core : power = 0, mode = 0, temp = 0, "
              "wind_dir = 0, wind_speed = 0, change_wind_direction = 0, key_code = " +
                  std::to_string(k.key_code) + "\n" + k.printed);
    tolvane_close(c.ctx);
  }

  // The next press with an array is the same as without the one before.
  const std::vector<uint8_t> ac = ac_base().build();
  captured_ctx c;
  ASSERT_EQ(tolvane_open_binary(c.ctx, 1, 1, ac.data(), uint16_t(ac.size())), 0);
  const ac_status st = {};
  EXPECT_EQ(tolvane_decode(c.ctx, 0, nullptr, &st), 0);
  uint16_t ir_time[IR_TIME_CAPACITY];
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, &st), 33);
  tolvane_close(c.ctx);
}

TEST(Session, StatusValidity) {
  struct validity_case {
    const char* name;
    ac_status st;
    bool valid;
  };
  const validity_case cases[] = {
      {"all zero", {0, 0, 0, 0, 0, {0, 0, 0}, 0}, true},
      {"all at their limits", {1, 14, 4, 1, 3, {9, 9, 9}, 1}, true},
      {"power 2", {2, 0, 0, 0, 0, {0, 0, 0}, 0}, false},
      {"temp 15", {0, 15, 0, 0, 0, {0, 0, 0}, 0}, false},
      {"mode 5", {0, 0, 5, 0, 0, {0, 0, 0}, 0}, false},
      {"wind_dir 2", {0, 0, 0, 2, 0, {0, 0, 0}, 0}, false},
      {"wind_speed 4", {0, 0, 0, 0, 4, {0, 0, 0}, 0}, false},
      {"change_wind_direction 2", {0, 0, 0, 0, 0, {0, 0, 0}, 2}, false},
      {"power huge", {0x80000000u, 0, 0, 0, 0, {0, 0, 0}, 0}, false},
  };
  for (const validity_case& k : cases) {
    SCOPED_TRACE(k.name);
    // Observed through the decode: an invalid status stops right after the status line.
    const std::vector<uint8_t> ac = ac_binary_builder().build();
    captured_ctx c;
    uint16_t ir_time[IR_TIME_CAPACITY];
    ASSERT_EQ(tolvane_open_binary(c.ctx, 1, 1, ac.data(), uint16_t(ac.size())), 0);
    c.take();
    tolvane_decode(c.ctx, 0, ir_time, &k.st);
    const std::string out = c.take();
    // A valid status reaches the key press, which reports the empty default code.
    EXPECT_EQ(out.find("default code is empty") != std::string::npos, k.valid) << out;
    tolvane_close(c.ctx);
  }
}

TEST(Session, DecodeCombo) {
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  const std::vector<uint8_t> bytes = minimal_cmd(0x05);
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 0, 1, bytes.data(), uint16_t(bytes.size()), 0, ir_time, nullptr),
      0xFFFF);
  EXPECT_EQ(c.take(), "wrong remote category\n");
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 2, 3, bytes.data(), uint16_t(bytes.size()), 0, ir_time, nullptr),
      0xFFFF);
  EXPECT_EQ(c.take(), "wrong remote sub category : 3\n");
  // A key code out of range loads nothing.
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 2, 1, bytes.data(), uint16_t(bytes.size()), 24, ir_time, nullptr),
      0);
  EXPECT_EQ(c.take(), "key_code exceeded!\n");
  // Open, decode, close.
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 2, 1, bytes.data(), uint16_t(bytes.size()), 0, ir_time, nullptr),
      10);
  const std::string out = c.take();
  EXPECT_NE(out.find("remote_category = 2, KEY_CODE_MAX = 24\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 16), "tv binary close\n");
  // A failed open inside the combination returns 0 and leaves the session unclosed.
  std::vector<uint8_t> bad = bytes;
  bad[53] = 'R';
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 2, 1, bad.data(), uint16_t(bad.size()), 0, ir_time, nullptr), 0);
  EXPECT_EQ(c.take().find("close"), std::string::npos);
  tolvane_close(c.ctx);
}

TEST(Session, RefusedComboKeyCodeLeavesNothingOfAnotherCategory) {
  // 24 rows, of which a category-4 open needs 14; row 20 lies past them and must never be sent.
  std::vector<uint8_t> bytes = minimal_cmd(0x05);
  bytes[57 + 20] = 0x0F;
  captured_ctx c;
  uint16_t ir_time[IR_TIME_CAPACITY];
  ASSERT_EQ(tolvane_open_binary(c.ctx, 4, 1, bytes.data(), uint16_t(bytes.size())), 0);
  ASSERT_EQ(tolvane_decode(c.ctx, 13, ir_time, nullptr), 10);
  c.take();

  // The combination records category 2 and refuses key 30 before it loads anything.
  EXPECT_EQ(
      tolvane_decode_combo(c.ctx, 2, 1, bytes.data(), uint16_t(bytes.size()), 30, ir_time, nullptr),
      0);
  EXPECT_EQ(c.take(), "key_code exceeded!\n");
  // Key 20 passes category 2's test, but the category-4 binary is gone with the recorded category.
  EXPECT_EQ(tolvane_decode(c.ctx, 20, ir_time, nullptr), 0);
  EXPECT_EQ(c.take(), "remote_category = 2, KEY_CODE_MAX = 24\n");
  EXPECT_EQ(tolvane_decode(c.ctx, 0, ir_time, nullptr), 0);
  c.take();
  EXPECT_EQ(tolvane_close(c.ctx), 0);
  EXPECT_EQ(c.take(), "tv binary close\n");

  // The process-wide entry points behave alike.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(dec_open_binary(4, 1, bytes.data(), uint16_t(bytes.size())), 0);
  EXPECT_EQ(dec_decode_combo(2, 1, bytes.data(), uint16_t(bytes.size()), 30, ir_time, nullptr), 0);
  EXPECT_EQ(dec_decode(20, ir_time, nullptr), 0);
  EXPECT_EQ(dec_close(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "key_code exceeded!\nremote_category = 2, KEY_CODE_MAX = 24\ntv binary close\n");
}

TEST(Session, TwoContextsNeverShareState) {
  const std::vector<uint8_t> a = minimal_cmd(0x05, 900);   // bits 1, 0, 1, 0
  const std::vector<uint8_t> b = minimal_cmd(0x0A, 4000);  // bits 0, 1, 0, 1
  tolvane_ctx* ca = tolvane_ctx_new(nullptr);
  tolvane_ctx* cb = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(ca, 2, 1, a.data(), uint16_t(a.size())), 0);
  ASSERT_EQ(tolvane_open_binary(cb, 3, 1, b.data(), uint16_t(b.size())), 0);
  uint16_t ta[IR_TIME_CAPACITY], tb[IR_TIME_CAPACITY];
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(tolvane_decode(ca, 0, ta, nullptr), 10);
    ASSERT_EQ(tolvane_decode(cb, 0, tb, nullptr), 10);
    EXPECT_EQ(std::vector<uint16_t>(ta, ta + 10),
              (std::vector<uint16_t>{900, 450, 50, 150, 50, 50, 50, 150, 50, 50}));
    EXPECT_EQ(std::vector<uint16_t>(tb, tb + 10),
              (std::vector<uint16_t>{4000, 450, 50, 50, 50, 150, 50, 50, 50, 150}));
  }
  tolvane_close(ca);
  // Closing one leaves the other loaded.
  EXPECT_EQ(tolvane_decode(cb, 0, tb, nullptr), 10);
  tolvane_ctx_free(ca);
  tolvane_ctx_free(cb);  // frees what it still holds
  tolvane_ctx_free(nullptr);
}

TEST(Session, NullContextIsRefused) {
  uint16_t ir_time[IR_TIME_CAPACITY];
  uint8_t out = 7;
  EXPECT_EQ(tolvane_open_file(nullptr, 2, 1, "x"), 255);
  EXPECT_EQ(tolvane_open_binary(nullptr, 2, 1, nullptr, 0), 255);
  EXPECT_EQ(tolvane_decode(nullptr, 0, ir_time, nullptr), 0);
  EXPECT_EQ(tolvane_decode_combo(nullptr, 2, 1, nullptr, 0, 0, ir_time, nullptr), 0xFFFF);
  EXPECT_EQ(tolvane_close(nullptr), 0);
  EXPECT_EQ(tolvane_ac_supported_modes(nullptr, &out), 255);
  EXPECT_EQ(out, 7);
}

TEST(Session, ProcessWideEntryPointsPrintOnStandardOutput) {
  ::testing::internal::CaptureStdout();
  uint16_t ir_time[IR_TIME_CAPACITY];
  const std::vector<uint8_t> bytes = minimal_cmd(0x05);
  EXPECT_EQ(dec_open_binary(16, 1, bytes.data(), uint16_t(bytes.size())), 255);
  EXPECT_EQ(dec_open_binary(2, 1, bytes.data(), uint16_t(bytes.size())), 0);
  EXPECT_EQ(dec_decode(0, ir_time, nullptr), 10);
  EXPECT_EQ(dec_close(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "wrong remote category\nremote_category = 2, KEY_CODE_MAX = 24\ntv binary close\n");
}
