// The C API's answers for the Java bridge tests: runs a list of decoder calls on one caller-owned
// context and prints each call's result and the messages that it printed.
//
// Calls, taken from the command line one after another:
//   open-file CAT SUB PATH              open-binary CAT SUB PATH LEN
//   decode KEY STATUS                   combo CAT SUB PATH LEN KEY STATUS
//   close   modes   swing MODE   wind-direction   wind-speeds MODE   temperature-range MODE
// CAT, SUB, KEY and MODE are 0..255, LEN is 0..65535 and at most the file's size (the bytes are
// the file's first LEN bytes); STATUS is "null" or five ints "power,mode,temp,wind_dir,wind_speed"
// stored as they are. Each call prints one line "<call> <result> [<values>...]" (a decode: the
// count, then the durations), then "messages <text>" with the text's newlines written as \n and
// backslashes as \\. Query outputs start at 0, so a refused query prints 0 as its value.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tolvane/tolvane.h"

namespace {

[[noreturn]] void usage(const char* why) {
  (void)std::fprintf(stderr, "tolvane_jni_reference: %s\n", why);
  std::exit(2);
}

long parse_number(const char* text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) usage("bad number");
  return value;
}

uint8_t parse_u8(const char* text) { return static_cast<uint8_t>(parse_number(text, 0, 255)); }

std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) usage("cannot read a binary");
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  (void)std::fclose(f);
  return bytes;
}

// The first LEN bytes of a file, in an exact-size heap block (so that a read past LEN is caught
// by a sanitizer).
struct binary_arg {
  std::vector<uint8_t> bytes;
  uint16_t length;
};

binary_arg read_binary(const char* path, const char* length_text) {
  binary_arg b;
  b.bytes = read_file(path);
  const long length = parse_number(length_text, 0, 65535);
  if (static_cast<size_t>(length) > b.bytes.size()) usage("LEN beyond the file");
  b.bytes.resize(static_cast<size_t>(length));
  b.bytes.shrink_to_fit();
  b.length = static_cast<uint16_t>(length);
  return b;
}

// STATUS: "null", or five ints stored as they are.
bool parse_status(const char* text, ac_status& st) {
  if (std::strcmp(text, "null") == 0) return false;
  long v[5];
  const char* p = text;
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    v[i] = std::strtol(p, &end, 10);
    if (end == p || (i < 4 ? *end != ',' : *end != '\0')) usage("bad STATUS");
    p = end + 1;
  }
  st = ac_status{};
  st.power = static_cast<uint32_t>(v[0]);
  st.mode = static_cast<uint32_t>(v[1]);
  st.temp = static_cast<uint32_t>(v[2]);
  st.wind_dir = static_cast<uint32_t>(v[3]);
  st.wind_speed = static_cast<uint32_t>(v[4]);
  return true;
}

void print_durations(const char* call, uint16_t count, const uint16_t* ir_time) {
  std::printf("%s %u", call, static_cast<unsigned>(count));
  if (count <= IR_TIME_CAPACITY)
    for (uint16_t i = 0; i < count; ++i) std::printf(" %u", static_cast<unsigned>(ir_time[i]));
  std::printf("\n");
}

// The messages of one context, captured in memory; each call prints what it added.
struct capture {
  char* text = nullptr;
  size_t size = 0;
  size_t shown = 0;
  FILE* sink = nullptr;
};

void print_new_messages(capture& c) {
  (void)std::fflush(c.sink);
  std::string out;
  for (size_t i = c.shown; i < c.size; ++i) {
    const char ch = c.text[i];
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\\') {
      out += "\\\\";
    } else {
      out += ch;
    }
  }
  c.shown = c.size;
  std::printf("messages %s\n", out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  capture cap;
  cap.sink = open_memstream(&cap.text, &cap.size);
  if (cap.sink == nullptr) usage("no memory stream");
  tolvane_ctx* ctx = tolvane_ctx_new(cap.sink);
  if (ctx == nullptr) usage("no context");
  static uint16_t ir_time[IR_TIME_CAPACITY];

  int i = 1;
  auto next = [&]() -> const char* {
    if (i >= argc) usage("missing argument");
    return argv[i++];
  };
  while (i < argc) {
    const std::string call = next();
    if (call == "open-file") {
      const uint8_t cat = parse_u8(next());
      const uint8_t sub = parse_u8(next());
      const char* path = next();
      std::printf("open-file %u\n", static_cast<unsigned>(tolvane_open_file(ctx, cat, sub, path)));
    } else if (call == "open-binary") {
      const uint8_t cat = parse_u8(next());
      const uint8_t sub = parse_u8(next());
      const char* path = next();
      const binary_arg b = read_binary(path, next());
      std::printf("open-binary %u\n", static_cast<unsigned>(tolvane_open_binary(
                                          ctx, cat, sub, b.bytes.data(), b.length)));
    } else if (call == "decode") {
      const uint8_t key = parse_u8(next());
      ac_status st;
      const bool has_status = parse_status(next(), st);
      std::memset(ir_time, 0, sizeof ir_time);
      const uint16_t count = tolvane_decode(ctx, key, ir_time, has_status ? &st : nullptr);
      print_durations("decode", count, ir_time);
    } else if (call == "combo") {
      const uint8_t cat = parse_u8(next());
      const uint8_t sub = parse_u8(next());
      const char* path = next();
      const char* length = next();
      const binary_arg b = read_binary(path, length);
      const uint8_t key = parse_u8(next());
      ac_status st;
      const bool has_status = parse_status(next(), st);
      std::memset(ir_time, 0, sizeof ir_time);
      const uint16_t count = tolvane_decode_combo(ctx, cat, sub, b.bytes.data(), b.length, key,
                                                  ir_time, has_status ? &st : nullptr);
      print_durations("combo", count, ir_time);
    } else if (call == "close") {
      std::printf("close %u\n", static_cast<unsigned>(tolvane_close(ctx)));
    } else if (call == "modes") {
      uint8_t v = 0;
      const uint8_t r = tolvane_ac_supported_modes(ctx, &v);
      std::printf("modes %u %u\n", static_cast<unsigned>(r), static_cast<unsigned>(v));
    } else if (call == "swing") {
      const uint8_t mode = parse_u8(next());
      uint8_t v = 0;
      const uint8_t r = tolvane_ac_supported_swing(ctx, mode, &v);
      std::printf("swing %u %u\n", static_cast<unsigned>(r), static_cast<unsigned>(v));
    } else if (call == "wind-direction") {
      uint8_t v = 0;
      const uint8_t r = tolvane_ac_supported_wind_direction(ctx, &v);
      std::printf("wind-direction %u %u\n", static_cast<unsigned>(r), static_cast<unsigned>(v));
    } else if (call == "wind-speeds") {
      const uint8_t mode = parse_u8(next());
      uint8_t v = 0;
      const uint8_t r = tolvane_ac_supported_wind_speeds(ctx, mode, &v);
      std::printf("wind-speeds %u %u\n", static_cast<unsigned>(r), static_cast<unsigned>(v));
    } else if (call == "temperature-range") {
      const uint8_t mode = parse_u8(next());
      uint8_t low = 0;
      uint8_t high = 0;
      const uint8_t r = tolvane_ac_temperature_range(ctx, mode, &low, &high);
      std::printf("temperature-range %u %u %u\n", static_cast<unsigned>(r),
                  static_cast<unsigned>(low), static_cast<unsigned>(high));
    } else {
      usage("unknown call");
    }
    print_new_messages(cap);
  }
  tolvane_ctx_free(ctx);
  (void)std::fclose(cap.sink);
  std::free(cap.text);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
