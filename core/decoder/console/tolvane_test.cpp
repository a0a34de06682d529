// Console program: loads the binary named on the command line and decodes key codes typed on
// standard input, printing the durations and the decoder's messages on standard output.
#include "tolvane/tolvane.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TOLVANE_KEYCODE_DOC_URL
#define TOLVANE_KEYCODE_DOC_URL "docs/key-codes.md"
#endif

namespace {

constexpr uint8_t OPEN_FAILED = 0xFF;
constexpr int32_t KEY_QUIT = 99;
constexpr uint8_t COMMAND_CATEGORY = 2;  // every command-typed binary is opened as category 2
// The status-typed side ignores the sub-category, but the open refuses anything but 1 or 2.
constexpr uint8_t AC_SUB_CATE = 1;
constexpr size_t TOKEN_BUFFER = 50;  // a token is at most 49 characters

// Capability-query key codes of the status-typed mode.
constexpr int32_t KEY_QUERY_MODES = 14;
constexpr int32_t KEY_QUERY_WIND_SPEEDS = 15;
constexpr int32_t KEY_QUERY_TEMPERATURE_RANGE = 16;
constexpr int32_t KEY_QUERY_WIND_DIRECTION = 17;

void flush() { (void)std::fflush(stdout); }

void print_flush(const char* text) {
  (void)std::fputs(text, stdout);
  flush();
}

// Reads one whitespace-delimited token into buffer; false at end of input or on a read error.
[[nodiscard]] bool read_token(char (&buffer)[TOKEN_BUFFER]) {
  return std::scanf("%49s", buffer) == 1;
}

[[nodiscard]] bool all_digits(const char* token) {
  for (const char* c = token; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// Reads one key code: a token of decimal digits, built as number * 10 + digit with 32-bit
// wrap-around. A token that is not all digits is refused and another one read, as often as
// needed. Returns false when standard input ends (or fails) before a key code was read; the
// key code is then 0 and the caller stops as it would after key code 99.
[[nodiscard]] bool read_key_code(int32_t& key_code) {
  key_code = 0;
  char buffer[TOKEN_BUFFER];
  std::memset(buffer, 0, sizeof buffer);
  if (!read_token(buffer)) return false;
  (void)std::getchar();  // the character after the token, normally the line end
  while (!all_digits(buffer)) {
    print_flush("invalid number format, please re-input : ");
    if (!read_token(buffer)) return false;  // after a re-read nothing more is discarded
  }
  uint32_t number = 0;  // unsigned, so that an overflow wraps as two's complement
  for (const char* c = buffer; *c != '\0'; ++c) number = number * 10u + uint32_t(*c - '0');
  key_code = int32_t(number);
  return true;
}

// The first prompt of a loop names the key-code page; every later one is short.
void print_prompt(bool& first, const char* first_text) {
  if (first) {
    std::printf("%s%s) : \n", first_text, TOLVANE_KEYCODE_DOC_URL);
    flush();
    first = false;
  } else {
    print_flush("please input valid key code : \n");
  }
}

// Prints the count line and the first count durations, each followed by ", ", then end_text.
void print_durations(const uint16_t* ir_time, uint16_t count, const char* end_text) {
  std::printf("\n === binary decoded : %d\n", int(count));
  // A decode never reports more than the array holds; the bound only guards the read.
  const uint16_t shown = count <= IR_TIME_CAPACITY ? count : uint16_t(IR_TIME_CAPACITY);
  for (uint16_t i = 0; i < shown; ++i) std::printf("%d, ", int(ir_time[i]));
  print_flush(end_text);
}

// Command-typed mode: every key code is decoded as it is typed, until 99 or end of input.
// 0 after the loop ended, 255 when the binary could not be opened.
uint8_t command_console_loop(uint16_t* ir_time, const char* path, uint8_t sub_cate) {
  if (dec_open_file(COMMAND_CATEGORY, sub_cate, path) == OPEN_FAILED) {
    std::printf("failed to open file : %s\n", path);
    flush();
    dec_close();
    return 0xFF;
  }
  bool first = true;
  for (;;) {
    print_prompt(first, "please input valid key code (Key code could be referenced from ");
    int32_t key_code = 0;
    if (!read_key_code(key_code) || key_code == KEY_QUIT) break;
    const uint16_t count = dec_decode(uint8_t(key_code), ir_time, nullptr);
    print_durations(ir_time, count, "===\n");
  }
  dec_close();
  return 0;
}

void release_status(ac_status*& status) {
  std::free(status);
  status = nullptr;
}

// Answers the capability-query key codes 14 to 17; false for any other key code.
bool run_query(const ac_status& st, int32_t key_code) {
  uint8_t value = 0;
  uint8_t other = 0;
  const uint8_t mode = uint8_t(st.mode);
  switch (key_code) {
    case KEY_QUERY_MODES:
      if (dec_ac_supported_modes(&value) == 0)
        std::printf("supported mode = %02X\n", unsigned(value));
      else
        std::printf("get supported mode failed\n");
      break;
    case KEY_QUERY_WIND_SPEEDS:
      if (dec_ac_supported_wind_speeds(mode, &value) == 0)
        std::printf("supported wind speed in %d = %02X\n", int(st.mode), unsigned(value));
      else
        std::printf("get supported wind speed failed\n");
      break;
    case KEY_QUERY_TEMPERATURE_RANGE:
      // Both ends print as signed bytes: "no index" (255) shows as -1.
      if (dec_ac_temperature_range(mode, &value, &other) == 0)
        std::printf("supported temperature range in mode %d = %d, %d\n", int(st.mode),
                    int(int8_t(value)), int(int8_t(other)));
      else
        std::printf("get supported temperature range failed\n");
      break;
    case KEY_QUERY_WIND_DIRECTION:
      // The number of wind-direction positions, although the lines speak of the swing type.
      if (dec_ac_supported_wind_direction(&value) == 0)
        std::printf("supported swing type = %02X\n", unsigned(value));
      else
        std::printf("get swing type failed\n");
      break;
    default:
      return false;
  }
  flush();
  return true;
}

// Changes the remote's state as the key code's function does; false for a key code that the
// decoder's air-conditioner key dispatch does not know (nothing is changed then).
bool apply_key(ac_status& st, int32_t key_code) {
  switch (key_code) {
    case AC_KEY_POWER:
      st.power = st.power == 0 ? 1 : 0;
      return true;
    case AC_KEY_MODE:
      st.mode = (st.mode + 1) % 5;
      return true;
    case AC_KEY_TEMP_UP:
    case AC_KEY_TEMP_UP_ALT:
      if (st.temp != AC_TEMP_MAX_INDEX) ++st.temp;
      return true;
    case AC_KEY_TEMP_DOWN:
    case AC_KEY_TEMP_DOWN_ALT:
      if (st.temp != AC_TEMP_MIN_INDEX) --st.temp;
      return true;
    case AC_KEY_WIND_SPEED:
      st.wind_speed = (st.wind_speed + 1) % 4;
      return true;
    case AC_KEY_SWING:
      st.wind_dir = st.wind_dir == 0 ? 1 : 0;
      return true;
    case AC_KEY_WIND_FIX:
      if (st.wind_dir == 1) st.change_wind_direction = 1;
      return true;
    default:
      return false;
  }
}

// Status-typed mode: the program keeps the remote's state, changes it per key code and decodes
// the whole state, until 99 or end of input. 0 after the loop ended, 255 when the state record
// could not be allocated or the binary could not be opened. status is the program's record of
// that state: allocated here when not yet held, freed (and cleared) when the loop ends.
uint8_t ac_console_loop(uint16_t* ir_time, ac_status*& status, const char* path) {
  if (status == nullptr) {
    status = static_cast<ac_status*>(std::malloc(sizeof(ac_status)));
    if (status == nullptr) {
      print_flush("failed to allocate memory for ac_status\n");
      return 0xFF;
    }
  }
  ac_status& st = *status;
  std::memset(&st, 0, sizeof st);
  st.temp = 4;
  if (dec_open_file(REMOTE_CATEGORY_AC, AC_SUB_CATE, path) == OPEN_FAILED) {
    dec_close();
    release_status(status);
    return 0xFF;
  }
  bool first = true;
  for (;;) {
    print_prompt(first, "please input valid key code (key code could be referenced from ");
    int32_t key_code = 0;
    const bool got = read_key_code(key_code);
    st.change_wind_direction = 0;
    if (!got || key_code == KEY_QUIT) break;
    if (run_query(st, key_code)) continue;
    if (!apply_key(st, key_code)) continue;
    std::printf(
        "switch AC to power = %d, mode = %d, temp = %d, speed = %d, swing = %d, "
        "change_wind_dir = %d, with key_code = %d\n",
        int(st.power), int(st.mode), int(st.temp), int(st.wind_speed), int(st.wind_dir),
        int(st.change_wind_direction), key_code);
    flush();
    const uint16_t count = dec_decode(uint8_t(key_code), ir_time, &st);
    print_durations(ir_time, count, "\n");
  }
  dec_close();
  release_status(status);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::printf(
        "usage: %s [function] [file] [subcate]\n"
        "[function] : 0 - decode for AC; 1 - decode for others\n"
        "[file]     : the remote control binary file\n"
        "[sub_cate]  : the sub_cate value from remote_index",
        argc > 0 && argv[0] != nullptr ? argv[0] : "tolvane_test");
    flush();
    return -1;
  }
  // The output array of both modes, and the status-typed mode's state record while one is held.
  uint16_t ir_time[IR_TIME_CAPACITY] = {};
  ac_status* status = nullptr;
  const char function = argv[1][0];
  const char* path = argv[2];
  if (function == '0') {
    std::printf("decode %s as status-typed binary\n", path);
    flush();
    (void)ac_console_loop(ir_time, status, path);
  } else if (function == '1') {
    // Only the first character counts: its value minus '0', cut to 8 bits ("25" gives 2).
    const uint8_t sub_cate = uint8_t(unsigned(static_cast<unsigned char>(argv[3][0])) - '0');
    std::printf("decode %s as command-typed binary in sub_cate %d\n", path, int(sub_cate));
    flush();
    (void)command_console_loop(ir_time, path, sub_cate);
  } else {
    std::printf("decode functionality not supported : %c\n", function);
    flush();
  }
  release_status(status);
  return 0;
}
