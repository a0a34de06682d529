// The output formats of `tolvane decode`: exact encodings of small inputs, and round trips of
// the bundled samples' key presses through every encoder and its reader.
#include "formats/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/failure.h"

namespace {

using cli::conversion;
using cli::press;

// TOLVANE_SOURCE_DIR must expand to a string. Wrapping it in std::string makes the + signs join
// text instead of adding pointers.
std::string sample(const char* name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name;
}

// One key press of a bundled sample through the library, with a silent context.
std::vector<uint16_t> sample_press(const char* name, uint8_t category, uint8_t sub_cate,
                                   uint8_t key_code, const ac_status* st) {
  // The context is freed below on both paths, whether or not the file opened, so nothing between
  // here and there may return early.
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  // tolvane_decode gets only a pointer and no length, so the buffer must have its full capacity
  // before the call.
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  // n stays 0 when the file does not open. The resize below then returns an empty vector, which
  // durations() reports as a test failure.
  uint16_t n = 0;
  if (tolvane_open_file(ctx, category, sub_cate, sample(name).c_str()) == 0)
    n = tolvane_decode(ctx, key_code, ir.data(), st);
  tolvane_ctx_free(ctx);
  ir.resize(n);
  return ir;
}

// True only when f throws cli::failure. Another exception type passes through and fails the test,
// so a crash of a different kind is not mistaken for a refusal.
bool throws_failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const cli::failure&) {
    return true;
  }
  return false;
}

// Bad base64 becomes an empty vector, so a broken encoder shows up as a readable mismatch of bytes
// instead of an exception from an empty optional.
std::vector<uint8_t> packet_bytes(const std::string& base64) {
  return cli::base64_decode(base64).value_or(std::vector<uint8_t>{});
}

// ---- round trips of real key presses ----

struct sample_case {
  // The sample list below fills these fields by position, so their order must not change without
  // changing that list.
  const char* name;
  uint8_t category, sub_cate, key_code;
  // Decides whether durations() passes an AC state or a null pointer to the decoder.
  bool ac;
};

class FormatsRoundTrip : public ::testing::TestWithParam<sample_case> {
 protected:
  // Decodes the press anew for each test. The other state fields stay zero through the empty
  // braces, and only the temperature is set, as an index counted from 16 degrees.
  std::vector<uint16_t> durations() const {
    const sample_case& c = GetParam();
    ac_status st{};
    st.temp = 8;  // 24 degrees
    std::vector<uint16_t> d =
        sample_press(c.name, c.category, c.sub_cate, c.key_code, c.ac ? &st : nullptr);
    // A function that returns a value cannot use ASSERT, so this records the failure and the test
    // goes on with an empty list.
    EXPECT_FALSE(d.empty());
    return d;
  }
};

TEST_P(FormatsRoundTrip, RawAndJsonAreExact) {
  const std::vector<uint16_t> d = durations();
  // The reader returns an optional. An empty one is unequal to every vector, so a refusal fails
  // here without a check of its own.
  EXPECT_EQ(cli::decode_raw(cli::encode_raw(d)), d);
  press p;
  p.durations = d;
  // One press is written as a bare object and several as an array. The reader must give a list of
  // presses for both, hence the second pass with two copies.
  const auto one = cli::decode_json(cli::encode_json({p}));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::vector<std::vector<uint16_t>>{d});
  const auto two = cli::decode_json(cli::encode_json({p, p}));
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<std::vector<uint16_t>>{d, d}));
}

TEST_P(FormatsRoundTrip, ProntoWithinOneCarrierPeriod) {
  const std::vector<uint16_t> d = durations();
  // The reader's periods depend on the carrier, so the same press is tried with three different
  // period lengths, about 26.3 us at 38 kHz.
  for (uint32_t carrier : {38000u, 36000u, 56000u}) {
    SCOPED_TRACE(carrier);
    const auto code = cli::decode_pronto(cli::encode_pronto(d, {carrier, 1.0}));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->frequency_word, cli::pronto_frequency_word(carrier));
    EXPECT_TRUE(code->repeat.empty());
    // Pronto stores mark and space pairs. A press of 67 durations therefore comes back as 68.
    ASSERT_EQ(code->once.size(), d.size() + d.size() % 2);  // even: a final space when odd
    const double period_us = 1e6 / carrier;
    for (size_t i = 0; i < d.size(); ++i) {
      // Rounding to the nearest period is off by half a period at most, but a very short duration
      // is raised to 1 and can be off by nearly a whole one: 10 us is 0.38 of a period at 38 kHz,
      // an error of 0.62.
      EXPECT_LE(std::fabs(code->once[i] * period_us - d[i]), period_us) << "duration " << i;
    }
    if (d.size() % 2 != 0) {
      EXPECT_EQ(code->once.back(), cli::pronto_periods(cli::CONVENTIONAL_GAP_US, carrier));
    }
  }
}

TEST_P(FormatsRoundTrip, BroadlinkWithinOneTick) {
  const std::vector<uint16_t> d = durations();
  const auto packet = cli::decode_broadlink(cli::encode_broadlink(d, {}));
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->repeat, 0);
  // Unlike Pronto, this format does not need pairs, so an odd count must come back unchanged.
  ASSERT_EQ(packet->ticks.size(), d.size());
  // A tick is 269000 / 8192 us, about 32.84. The bound is a whole tick and not half of one because
  // a zero duration is written as 1 tick.
  const double tick_us = cli::broadlink_ticks_to_us(1);
  for (size_t i = 0; i < d.size(); ++i)
    EXPECT_LE(std::fabs(cli::broadlink_ticks_to_us(packet->ticks[i]) - d[i]), tick_us) << i;
}

TEST_P(FormatsRoundTrip, LircIsExactUpToTheDroppedTrailingSpace) {
  const std::vector<uint16_t> d = durations();
  press p;
  p.key_name = "key";
  p.durations = d;
  const auto remote = cli::decode_lirc(cli::encode_lirc("sample", {p}, {}));
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->codes.size(), 1u);
  // The reader gives 32-bit microseconds, so the 16-bit durations are widened before they are
  // compared.
  std::vector<uint32_t> want(d.begin(), d.end());
  // Durations start with a mark, so an even count ends on a space, which the encoder leaves out. A
  // press of 220 durations comes back as 219, while one of 67 stays whole.
  if (want.size() % 2 == 0) want.pop_back();
  EXPECT_EQ(remote->codes[0].durations_us, want);
  // The empty options above leave the carrier at its default, which is 38 kHz.
  EXPECT_EQ(remote->frequency, 38000u);
}

// Only the two category 1 samples set the last field, since they are the ones that need an AC
// state to decode.
INSTANTIATE_TEST_SUITE_P(Samples, FormatsRoundTrip,
                         ::testing::Values(sample_case{"tv_sub1.bin", 2, 1, 0, false},
                                           sample_case{"box_sub2.bin", 2, 2, 0, false},
                                           sample_case{"ac_sample.bin", 1, 1, 0, true},
                                           sample_case{"ac_bitfield.bin", 1, 1, 0, true}),
                         [](const auto& param_info) {
                           std::string n = param_info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the part from the dot on is cut: tv_sub1.bin becomes
                           // tv_sub1. The stems must stay distinct.
                           return n.substr(0, n.find('.'));
                         });

// ---- raw and JSON ----

TEST(FormatsRaw, CommaAndBlankSeparated) {
  EXPECT_EQ(cli::encode_raw({9000, 4500, 560}), "9000, 4500, 560");
  EXPECT_EQ(cli::decode_raw("9000, 4500, 560"), (std::vector<uint16_t>{9000, 4500, 560}));
  // The reader takes only what the writer produces: a comma without a blank, a trailing separator,
  // a value one above the 16-bit maximum and a non-number are all refused.
  for (const char* bad : {"9000,4500", "9000, ", "65536", "9000, x"})
    EXPECT_FALSE(cli::decode_raw(bad)) << bad;
}

TEST(FormatsJson, StateAsNamesOrNull) {
  press tv;
  tv.key_code = 3;
  tv.durations = {560, 560, 560};
  EXPECT_EQ(cli::encode_json({tv}),
            R"({"key":3,"state":null,"count":3,"durations":[560,560,560]})");

  ac_status st{};
  st.power = AC_POWER_OFF;
  st.mode = AC_MODE_DRY;
  // The state holds an index, but the report gives degrees: the highest index reads as 30.
  st.temp = AC_TEMP_MAX_INDEX;
  st.wind_speed = AC_WIND_SPEED_HIGH;
  // The swing setting has no field in the report, so it does not appear in the expected text
  // below.
  st.wind_dir = AC_SWING_OFF;
  press ac;
  ac.key_code = AC_KEY_WIND_FIX;
  ac.state = st;
  ac.durations = {100, 200};
  EXPECT_EQ(cli::encode_json({tv, ac}),
            "[\n"
            R"(  {"key":3,"state":null,"count":3,"durations":[560,560,560]},)"
            "\n"
            R"(  {"key":11,"state":{"power":"off","mode":"dry","temp":30,"fan":"high"},)"
            R"("count":2,"durations":[100,200]})"
            "\n]");
  // A setting the mode fixes reads "fixed" while the power is on; an "off" press sends none.
  ac.temp_fixed = true;
  // Both flags are set while the power is still off, and the output must not change from the one
  // above.
  ac.fan_fixed = true;
  EXPECT_EQ(cli::encode_json({ac}),
            R"({"key":11,"state":{"power":"off","mode":"dry","temp":30,"fan":"high"},)"
            R"("count":2,"durations":[100,200]})");
  ac.state->power = AC_POWER_ON;
  EXPECT_EQ(cli::encode_json({ac}),
            R"({"key":11,"state":{"power":"on","mode":"dry","temp":"fixed","fan":"fixed"},)"
            R"("count":2,"durations":[100,200]})");
  // The two flags work separately: the temperature shows its number again while the fan stays
  // fixed.
  ac.temp_fixed = false;
  EXPECT_EQ(cli::encode_json({ac}),
            R"({"key":11,"state":{"power":"on","mode":"dry","temp":30,"fan":"fixed"},)"
            R"("count":2,"durations":[100,200]})");
  EXPECT_FALSE(cli::decode_json(R"({"count":2,"durations":[1]})"));  // count must match
  EXPECT_FALSE(cli::decode_json("not json"));
  // Nesting far deeper than any capture is refused without walking it level by level.
  EXPECT_FALSE(cli::decode_json(std::string(1000000, '[') + std::string(1000000, ']')));
}

// ---- Pronto ----

TEST(FormatsPronto, FrequencyWord) {
  // round(1000000 / (carrier * 0.241246))
  const std::pair<uint32_t, uint16_t> cases[] = {
      {38000, 0x006D}, {36000, 0x0073}, {40000, 0x0068}, {56000, 0x004A}, {455000, 0x0009}};
  // For 38000 the product is 9167.35 and the quotient 109.08, which rounds to 109, or 0x6D.
  for (const auto& [carrier, word] : cases) EXPECT_EQ(cli::pronto_frequency_word(carrier), word);
}

TEST(FormatsPronto, LearnedCodeWords) {
  // 9000 us = 342 periods at 38 kHz, 4500 = 171, 560 = 21.28 -> 21; the odd count gets the
  // 100 ms gap, 3800 periods; 10 us is 0.38 of a period and is written as 1.
  EXPECT_EQ(cli::encode_pronto({9000, 4500, 560}, {}), "0000 006D 0002 0000 0156 00AB 0015 0ED8");
  // An even count already forms whole pairs, so no gap is added and the pair count is 1.
  EXPECT_EQ(cli::encode_pronto({560, 10}, {}), "0000 006D 0001 0000 0015 0001");
  // With 10 us units, 100 units are 1000 us: 38 periods.
  EXPECT_EQ(cli::encode_pronto({100, 100}, {38000, 10.0}), "0000 006D 0001 0000 0026 0026");
}

TEST(FormatsPronto, TooLongForAWordIsRefused) {
  // 65535 units of 100 us at 38 kHz are about 249000 periods.
  EXPECT_TRUE(throws_failure([] { cli::encode_pronto({65535, 100}, {38000, 100.0}); }));
}

// Each string breaks one rule of an otherwise well-formed code, so a failure points at the rule
// that was missed.
TEST(FormatsPronto, ReaderRefusesWhatTheFormatDoesNotAllow) {
  for (const char* bad : {"0100 006D 0001 0000 0015 0015",   // not the learned form
                          "0000 006D 0002 0000 0015 0015",   // fewer pairs than word 2 says
                          "0000 006D 0001 0000 0015 015",    // a word of three digits
                          "0000 0000 0001 0000 0015 0015"})  // no frequency
    EXPECT_FALSE(cli::decode_pronto(bad)) << bad;
}

// ---- Broadlink ----

TEST(FormatsBroadlink, PacketBytes) {
  // 9000 us = 274.08 ticks -> 274, escaped as 00 01 12; 4500 -> 137 (0x89); 560 -> 17 (0x11);
  // 0 -> 1. Data and terminator take 8 bytes, the packet 12: 4 short of 16, so no padding.
  EXPECT_EQ(packet_bytes(cli::encode_broadlink({9000, 4500, 560, 0}, {})),
            (std::vector<uint8_t>{0x26, 0x00, 0x08, 0x00, 0x00, 0x01, 0x12, 0x89, 0x11, 0x01, 0x0d,
                                  0x05}));
  // One byte of data: 7 bytes, padded with zeros to 12.
  EXPECT_EQ(packet_bytes(cli::encode_broadlink({560}, {})),
            (std::vector<uint8_t>{0x26, 0x00, 0x03, 0x00, 0x11, 0x0d, 0x05, 0, 0, 0, 0, 0}));
}

// A zero byte announces a two-byte value, high byte first. The length 6 counts one byte for 255,
// three for 256 and the two terminator bytes. With the 4 header bytes that makes 10, padded to 12.
TEST(FormatsBroadlink, TwoByteEscapeFrom256Ticks) {
  // 8373 us are 254.99 ticks (one byte 0xFF), 8406 us 255.99 (escaped 256).
  EXPECT_EQ(packet_bytes(cli::encode_broadlink({8373, 8406}, {})),
            (std::vector<uint8_t>{0x26, 0x00, 0x06, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x0d, 0x05, 0x00,
                                  0x00}));
  // 65535 is the largest tick count two bytes can hold, and one more must throw instead of
  // wrapping to 0. The factors are doubles because the product would overflow an int.
  EXPECT_EQ(cli::broadlink_ticks(65535.0 * 269000 / 8192), 65535);
  EXPECT_TRUE(throws_failure([] { cli::broadlink_ticks(65536.0 * 269000 / 8192); }));
}

TEST(FormatsBroadlink, ReaderChecksHeaderTerminatorAndPadding) {
  const auto encoded = [](std::vector<uint8_t> b) { return cli::base64_encode(b); };
  // This packet is accepted, which shows that the refusals below come from the bytes they change
  // and not from the common layout.
  EXPECT_TRUE(cli::decode_broadlink(encoded({0x26, 0, 3, 0, 0x11, 0x0d, 0x05, 0, 0, 0, 0, 0})));
  const std::vector<uint8_t> bad[] = {
      {0xb2, 0, 3, 0, 0x11, 0x0d, 0x05, 0, 0, 0, 0, 0},      // not infrared
      {0x26, 0, 3, 0, 0x11, 0x0d, 0x06, 0, 0, 0, 0, 0},      // no terminator
      {0x26, 0, 9, 0, 0x11, 0x0d, 0x05, 0, 0, 0, 0, 0},      // length past the end
      {0x26, 0, 3, 0, 0x11, 0x0d, 0x05, 0, 0, 0, 0},         // padded to the wrong size
      {0x26, 0, 3, 0, 0x11, 0x0d, 0x05, 0, 0, 7, 0, 0},      // padding not zero
      {0x26, 0, 4, 0, 0x00, 0x01, 0x0d, 0x05, 0, 0, 0, 0}};  // a cut long value
  for (const auto& b : bad) EXPECT_FALSE(cli::decode_broadlink(encoded(b)));
  EXPECT_FALSE(cli::decode_broadlink("JgADABENBQAAAAAA!"));  // not base64
}

TEST(FormatsBase64, StandardAlphabetAndPadding) {
  // The first four pairs cover empty input and each padding length. The last one needs the two
  // characters of the alphabet that are neither letters nor digits.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
  for (const auto& [plain, coded] : cases) {
    const std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(cli::base64_encode(bytes), coded);
    EXPECT_EQ(cli::base64_decode(coded), bytes);
  }
  // In order: a group of three characters, a single character that cannot fill a byte, data after
  // padding, and a blank between groups.
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v Zg=="})
    EXPECT_FALSE(cli::base64_decode(bad));
}

// ---- LIRC ----

TEST(FormatsLirc, RemoteBlock) {
  press a;
  a.key_name = "wind-fix";
  // Dropping the final 40000 leaves nine values, printed as a row of eight and a row of one.
  a.durations = {9000, 4500, 560, 560, 560, 1690, 560, 560, 560, 40000};  // even: ends on a space
  // The copy keeps the key name, so the writer must make the second one unique, as wind-fix_2.
  press b = a;
  b.durations = {560, 560, 560};
  EXPECT_EQ(cli::encode_lirc("ac sample", {a, b}, {36000, 1.0}),
            "begin remote\n"
            "\n"
            "  name  ac_sample\n"
            "  flags RAW_CODES\n"
            "  eps   30\n"
            "  aeps  100\n"
            "  frequency 36000\n"
            "  gap   100000\n"
            "\n"
            "  begin raw_codes\n"
            "\n"
            "    name wind-fix\n"
            "      9000 4500 560 560 560 1690 560 560\n"
            "      560\n"
            "\n"
            "    name wind-fix_2\n"
            "      560 560 560\n"
            "\n"
            "  end raw_codes\n"
            "\n"
            "end remote");
}

TEST(FormatsLirc, GapOutlastsEverySpace) {
  press p;
  p.key_name = "k";
  const auto gap = [&](std::vector<uint16_t> d, double unit_us) {
    p.durations = std::move(d);
    const auto r = cli::decode_lirc(cli::encode_lirc("r", {p}, {38000, unit_us}));
    // A block that cannot be read gives 0, which matches none of the gaps expected below.
    return r ? r->gap : 0u;
  };
  EXPECT_EQ(gap({560, 560, 560}, 1.0), cli::CONVENTIONAL_GAP_US);
  EXPECT_EQ(gap({100, 60000, 100}, 1.0), 120000u);  // twice the longest inner space
  // 50000 units of 3 us make a trailing space of 150000 us. It is used as it is, not doubled, and
  // exceeds the conventional 100000.
  EXPECT_EQ(gap({1000, 50000}, 3.0), 150000u);      // the dropped trailing space
  p.durations = {100, 50};
  const auto r = cli::decode_lirc(cli::encode_lirc("r", {p}, {38000, 2.5}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->codes[0].durations_us, std::vector<uint32_t>{250});  // whole microseconds
}

TEST(FormatsLirc, ReaderRefusesAnEvenCodeAndAnOpenBlock) {
  // The lines are indented differently from the writer's and have no eps or aeps, so the reader
  // must depend on neither.
  const std::string head =
      "begin remote\n name r\n flags RAW_CODES\n frequency 38000\n gap 100000\n"
      " begin raw_codes\n  name k\n";
  EXPECT_TRUE(cli::decode_lirc(head + "   560 560 560\n end raw_codes\nend remote\n"));
  // A raw code starts and ends with a mark, so its count must be odd.
  EXPECT_FALSE(cli::decode_lirc(head + "   560 560\n end raw_codes\nend remote\n"));
  EXPECT_FALSE(cli::decode_lirc(head + "   560 560 560\n end raw_codes\n"));
  EXPECT_EQ(cli::lirc_name("a b/c"), "a_b_c");
}

}  // namespace
