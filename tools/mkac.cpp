// mkac: builds a status-typed (air-conditioner) binary from a readable description.
//
//   mkac <description.txt> <binary.bin>
//
// The description has one tag per line:
//
//   tag <id> <value>     the tag with that id (1 to 7, 21 to 34, 41 to 48)
//   <name> <value>       the same by name, for example   boot_code 9000,4500
//
// Names: boot_code (1), zero (2), one (3), delay_code (4), spare_number (5), bit_order (6),
// end_mark (7), power (21), default_code (22), temp (23), mode (24), wind_speed (25), swing (26),
// checksum (27), solo_function (28), function_code (29), temp_bits (30), mode_bits (31),
// wind_speed_bits (32), swing_bits (33), function_code_bits (34), mode_limit_0 to mode_limit_4
// (41 to 45), swing_info (46), repeat (47), bit_num (48).
//
// The value is the rest of the line with every blank (space or tab) removed, so hex bytes can be
// written in groups: "power 02 09 20  02 09 00" stores "020920020900". A '#' starts a comment
// that runs to the end of the line; empty lines are skipped. A tag may appear once; tags not
// named are absent. The output is the container: the count byte 29, the 29 little-endian offsets
// in the fixed tag order (0xFFFF for an absent tag), then the values back to back in that order.
// Errors go to standard error with the line number, and the exit status is 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct tag_name {
  uint16_t id;
  const char* name;
};

// The directory order of the container, with the name of each tag.
constexpr tag_name TAGS[] = {
    {1, "boot_code"},
    {2, "zero"},
    {3, "one"},
    {4, "delay_code"},
    {5, "spare_number"},
    {6, "bit_order"},
    {7, "end_mark"},
    {21, "power"},
    {22, "default_code"},
    {23, "temp"},
    {24, "mode"},
    {25, "wind_speed"},
    {26, "swing"},
    {27, "checksum"},
    {28, "solo_function"},
    {29, "function_code"},
    {30, "temp_bits"},
    {31, "mode_bits"},
    {32, "wind_speed_bits"},
    {33, "swing_bits"},
    {34, "function_code_bits"},
    {41, "mode_limit_0"},
    {42, "mode_limit_1"},
    {43, "mode_limit_2"},
    {44, "mode_limit_3"},
    {45, "mode_limit_4"},
    {46, "swing_info"},
    {47, "repeat"},
    {48, "bit_num"},
};
constexpr size_t TAG_COUNT = sizeof(TAGS) / sizeof(TAGS[0]);
static_assert(TAG_COUNT == 29);
constexpr uint16_t ABSENT = 0xFFFF;
constexpr size_t DIRECTORY_SIZE = 1 + 2 * TAG_COUNT;

bool known_id(long id) {
  for (const tag_name& t : TAGS)
    if (t.id == id) return true;
  return false;
}

long id_of_name(const std::string& name) {
  for (const tag_name& t : TAGS)
    if (name == t.name) return t.id;
  return -1;
}

std::string without_blanks(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\r') out += c;
  return out;
}

bool fail(const std::string& where, const std::string& what) {
  std::cerr << "mkac: " << where << ": " << what << "\n";
  return false;
}

// Reads the description into tag id -> value.
bool read_description(const char* path, std::map<uint16_t, std::string>& tags) {
  std::ifstream in(path);
  if (!in) return fail(path, "cannot open");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = std::string(path) + ":" + std::to_string(number);
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;  // empty or comment only
    long id = -1;
    if (key == "tag") {
      std::string id_text;
      if (!(words >> id_text)) return fail(where, "tag without an id");
      char* end = nullptr;
      id = std::strtol(id_text.c_str(), &end, 10);
      if (*end != '\0' || !known_id(id)) return fail(where, "unknown tag id " + id_text);
    } else {
      id = id_of_name(key);
      if (id < 0) return fail(where, "unknown tag name " + key);
    }
    std::string rest;
    std::getline(words, rest);
    const auto [it, inserted] = tags.emplace(uint16_t(id), without_blanks(rest));
    if (!inserted) return fail(where, "tag " + std::to_string(id) + " given twice");
  }
  return true;
}

// Lays the container out; false when the values do not fit 16-bit offsets and lengths.
bool build_container(const std::map<uint16_t, std::string>& tags, std::vector<uint8_t>& out) {
  out.assign(DIRECTORY_SIZE, 0);
  out[0] = uint8_t(TAG_COUNT);
  std::string area;
  for (size_t i = 0; i < TAG_COUNT; ++i) {
    uint16_t offset = ABSENT;
    const auto it = tags.find(TAGS[i].id);
    if (it != tags.end()) {
      if (area.size() >= ABSENT) return fail("output", "values too long for 16-bit offsets");
      offset = uint16_t(area.size());
      area += it->second;
    }
    out[1 + 2 * i] = uint8_t(offset & 0xFF);
    out[2 + 2 * i] = uint8_t(offset >> 8);
  }
  if (DIRECTORY_SIZE + area.size() > 0xFFFF) return fail("output", "binary over 65535 bytes");
  out.insert(out.end(), area.begin(), area.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkac <description.txt> <binary.bin>\n";
    return 2;
  }
  std::map<uint16_t, std::string> tags;
  std::vector<uint8_t> bytes;
  if (!read_description(argv[1], tags) || !build_container(tags, bytes)) return 1;
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    fail(argv[2], "cannot create");
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    fail(argv[2], "write failed");
    return 1;
  }
  return 0;
}
