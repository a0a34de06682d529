// Seed generator: writes well-formed binaries of both kinds, built field by field with the test
// builders, as the starting corpus of the fuzzers. Each seed reaches a different part of the
// decoder: both sub-categories, the toggle symbol, inverted and most-significant-first data,
// a frame that overflows ir_time; and for air conditioners every tag, both edit encodings, every
// checksum type, solo functions, mode limits, delay codes, short bytes and repeats.
//
// usage: tolvane_make_seeds <directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "test_files.h"

namespace {

// The first header byte picks the category that the fuzzers open a command-typed binary as
// (2 + byte % 13); the decoder itself never reads the header.
std::vector<uint8_t> for_category(std::vector<uint8_t> bytes, uint8_t category) {
  bytes[0] = uint8_t(category - 2);
  return bytes;
}

// ---- Command-typed ----

// Lead-in, end mark, logical 1 and 0, a toggle symbol of two cycles, and data items of every
// flavour: least and most significant bit first, inverted, two columns.
cmd_binary_desc cmd_toggle_desc() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 9000, 4500}};
  d.symbols[1] = {{0, 560, 0}};
  d.symbols[2] = {{1, 300, 200}, {0, 0, 700}, {2, 100, 100}};  // space first, space only, no send
  d.symbols[3] = {{0, 560, 1690}};
  d.symbols[4] = {{0, 560, 560}};
  d.symbols[5] = {{0, 889, 889}, {1, 889, 889}};
  d.items = {{1, 0, 0, 0}, {8, 0, 0, 1}, {8, 0, 1, 1}, {8, 1, 0, 2},
             {1, 0, 0, 5}, {1, 0, 0, 2}, {4, 1, 1, 2}, {1, 0, 0, 1}};
  d.row_width = 2;
  for (uint8_t k = 0; k < 24; ++k) {
    d.rows.push_back(uint8_t(0x10 + k));
    d.rows.push_back(uint8_t(0xF0 - k));
  }
  return d;
}

// Two data bits per symbol: symbols 6 and 7 carry the values 2 and 3. Fourteen rows.
cmd_binary_desc cmd_two_bit_desc() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 2400, 600}};
  d.symbols[3] = {{0, 600, 600}};
  d.symbols[4] = {{0, 600, 1200}};
  d.symbols[6] = {{0, 600, 1800}};
  d.symbols[7] = {{1, 600, 2400}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {6, 0, 0, 1}, {8, 1, 1, 1}};
  d.rows.clear();
  for (uint8_t k = 0; k < 14; ++k) d.rows.push_back(uint8_t(k * 17));
  return d;
}

// Twenty symbols, four data bits per symbol (values 2 to 15 are symbols 6 to 19).
cmd_binary_desc cmd_sub2_desc() {
  cmd_binary_desc d;
  d.symbol_count = 20;
  d.symbols.assign(20, {});
  d.symbols[0] = {{0, 3000, 1000}};
  d.symbols[1] = {{0, 500, 0}};
  d.symbols[3] = {{0, 400, 800}};
  d.symbols[4] = {{0, 400, 400}};
  for (uint8_t sym = 6; sym < 20; ++sym) d.symbols[sym] = {{0, 400, uint16_t(400 * (sym - 3))}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {8, 0, 0, 2}, {8, 1, 1, 3}, {4, 0, 0, 3}, {1, 0, 0, 1}};
  d.row_width = 3;
  for (uint8_t k = 0; k < 24; ++k) d.rows.insert(d.rows.end(), {uint8_t(k), uint8_t(~k), 0x5A});
  return d;
}

// A frame of 130 full data bytes: 16 elements each, so the output runs into IR_TIME_CAPACITY.
cmd_binary_desc cmd_overflow_desc() {
  cmd_binary_desc d = cmd_minimal_desc();
  d.items.assign(1, {1, 0, 0, 0});
  for (int i = 0; i < 130; ++i) d.items.push_back({8, uint8_t(i % 2), uint8_t(i % 3 == 0), 1});
  d.rows = std::vector<uint8_t>(14, 0xA5);
  return d;
}

// ---- Status-typed ----

// A six-byte frame: header, power and mode, temperature, wind speed and swing, function,
// checksum. Pair tables for power, temperature (delta form) and wind speed, bit fields for mode
// and swing, three wind-direction positions, two checksum rules, a solo swing, function codes,
// mode limits, delay codes, a short last byte and two repeats.
std::vector<uint8_t> ac_rich() {
  return ac_binary_builder()
      .tag(AC_TAG_BOOT_CODE, "9000,4500")
      .tag(AC_TAG_ZERO, "560,560")
      .tag(AC_TAG_ONE, "560,1690")
      .tag(AC_TAG_DELAY_CODE, "1&560,20000|-1&560,40000")
      .tag(AC_TAG_SPARE_NUMBER, "7")
      .tag(AC_TAG_BIT_ORDER, "0")
      .tag(AC_TAG_END_MARK, "0")
      .tag(AC_TAG_POWER, hex_groups("02 01 10  02 01 00"))
      .tag(AC_TAG_DEFAULT_CODE, hex_groups("06 C3 00 00 00 00 00"))
      .tag(AC_TAG_TEMP, hex_groups("02 02 01"))
      .tag(AC_TAG_WIND_SPEED, hex_groups("02 03 00  02 03 01  02 03 02  02 03 03"))
      .tag(AC_TAG_CHECKSUM, hex_groups("05 01 00 05 05 00") + "|" + hex_groups("04 05 0B 00 01"))
      .tag(AC_TAG_SOLO_FUNCTION, hex_groups("01 06"))
      .tag(AC_TAG_FUNCTION_CODE, hex_groups("03 01 04 01  03 02 04 02  03 03 04 03  03 04 04 04  "
                                            "03 05 04 05  03 06 04 06  03 07 04 07"))
      .tag(AC_TAG_MODE_BITS,
           hex_groups("03 0C 10 00  03 0C 10 01  03 0C 10 02  03 0C 10 03  03 0C 10 04"))
      .tag(AC_TAG_SWING_BITS, hex_groups("03 18 1C 00  03 18 1C 01  03 18 1C 02"))
      .tag(AC_TAG_MODE_LIMIT_0, "S&0,3|T&30")
      .tag(AC_TAG_MODE_LIMIT_1, "NA")
      .tag(AC_TAG_MODE_LIMIT_2, "S")
      .tag(AC_TAG_MODE_LIMIT_3, "T")
      .tag(AC_TAG_MODE_LIMIT_4, "t&20")
      .tag(AC_TAG_SWING_INFO, "0,1,2")
      .tag(AC_TAG_REPEAT, "2")
      .tag(AC_TAG_BIT_NUM, "-1&4")
      .build();
}

// Bit-field tables for everything, the temperature in table form, least significant bit first,
// no end mark, the default two wind-direction positions (pair table), short and wide bytes,
// checksums over half bytes, and three repeats.
std::vector<uint8_t> ac_bits() {
  std::string temp_bits;
  for (int t = 0; t < 15; ++t) {
    char seg[16];
    (void)std::snprintf(seg, sizeof seg, "03080C%02X", t);  // 8 characters: always fits
    temp_bits += seg;
  }
  return ac_binary_builder()
      .tag(AC_TAG_ZERO, "400,400")
      .tag(AC_TAG_ONE, "400,1200")
      .tag(AC_TAG_DELAY_CODE, "0&100|-1&200,300")
      .tag(AC_TAG_BIT_ORDER, "1")
      .tag(AC_TAG_END_MARK, "1")
      .tag(AC_TAG_DEFAULT_CODE, hex_groups("04 12 34 56 78"))
      .tag(AC_TAG_SWING, hex_groups("02 00 AA  02 00 BB"))
      .tag(AC_TAG_CHECKSUM,
           hex_groups("05 03 00 03 03 11") + "|" + hex_groups("05 07 06 00 00 01") + "|" +
               hex_groups("05 02 00 02 02 FF") + "|" + hex_groups("04 04 00 01 01") + "|" +
               hex_groups("05 06 05 01 02 03") + "|" + hex_groups("04 08 04 00 05"))
      .tag(AC_TAG_FUNCTION_CODE_BITS,
           hex_groups("04 01 18 20 01  04 02 18 20 02  00 03  04 07 06 0A 03"))
      .tag(AC_TAG_TEMP_BITS, temp_bits)
      .tag(AC_TAG_MODE_BITS, hex_groups("03 10 14 01  03 10 14 02  03 10 14 03  00  03 10 14 05"))
      .tag(AC_TAG_WIND_SPEED_BITS, hex_groups("03 14 18 00  03 14 18 01  03 14 18 02  03 14 18 03"))
      .tag(AC_TAG_MODE_LIMIT_1, "S&1|T&16,17,30")
      .tag(AC_TAG_REPEAT, "3")
      .tag(AC_TAG_BIT_NUM, "0&4|1&12")
      .build();
}

// No swing (tag 46 "0"), a solo temperature-up function and a mode table of pairs.
std::vector<uint8_t> ac_solo_temp() {
  return ac_binary_builder()
      .tag(AC_TAG_BOOT_CODE, "3000,3000,")
      .tag(AC_TAG_ZERO, "500,500")
      .tag(AC_TAG_ONE, "500,1500")
      .tag(AC_TAG_POWER, hex_groups("02 00 01  02 00 00"))
      .tag(AC_TAG_DEFAULT_CODE, hex_groups("03 00 00 00"))
      .tag(AC_TAG_TEMP, hex_groups("02 01 00  02 01 01  02 01 02  00  02 01 04"))
      .tag(AC_TAG_MODE, hex_groups("02 02 10  02 02 20  02 02 30  02 02 40  02 02 50"))
      .tag(AC_TAG_SWING, hex_groups("02 00 AA  02 00 BB"))
      .tag(AC_TAG_SOLO_FUNCTION, hex_groups("02 03 0A"))
      .tag(AC_TAG_FUNCTION_CODE, hex_groups("03 03 01 33  00 04  03 09 01 99  03 06 00 66"))
      .tag(AC_TAG_SWING_INFO, "0")
      .build();
}

// A long lead-in and many repeats: the press only just fits into IR_TIME_CAPACITY.
std::vector<uint8_t> ac_near_capacity() {
  return ac_binary_builder()
      .tag(AC_TAG_BOOT_CODE, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16")
      .tag(AC_TAG_ZERO, "1,1")
      .tag(AC_TAG_ONE, "1,3")
      .tag(AC_TAG_DEFAULT_CODE, hex_groups("07 01 02 03 04 05 06 07"))
      .tag(AC_TAG_REPEAT, "15")
      .build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s <directory>\n",
                       argc > 0 ? argv[0] : "tolvane_make_seeds");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {
      {"cmd_minimal_cat2.bin", for_category(cmd_minimal_desc().build(), 2)},
      {"cmd_toggle_cat3.bin", for_category(cmd_toggle_desc().build(), 3)},
      {"cmd_two_bit_cat6.bin", for_category(cmd_two_bit_desc().build(), 6)},
      {"cmd_sub2_cat11.bin", for_category(cmd_sub2_desc().build(), 11)},
      {"cmd_overflow_cat4.bin", for_category(cmd_overflow_desc().build(), 4)},
      {"ac_small.bin", ac_base().build()},  // the whole key press of 91 bytes
      {"ac_rich.bin", ac_rich()},
      {"ac_bits.bin", ac_bits()},
      {"ac_solo_temp.bin", ac_solo_temp()},
      {"ac_near_capacity.bin", ac_near_capacity()},
  };
  for (const auto& seed : seeds) {
    if (!write_file(dir + "/" + seed.name, seed.bytes)) {
      (void)std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name);
      return 1;
    }
  }
  (void)std::fprintf(stderr, "%zu seeds written to %s\n", sizeof seeds / sizeof seeds[0],
                     dir.c_str());
  return 0;
}
