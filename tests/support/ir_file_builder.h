// Flipper Zero .ir files for tests, written signal by signal: parsed signals by protocol, address
// and command (written as 4 little-endian hex bytes), raw signals by their durations, and lines
// written as given for the files a test wants broken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ir_file_builder {
  std::string text = "Filetype: IR signals file\nVersion: 1\n";

  // "07 00 00 00" for 7.
  static std::string le_hex(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X %02X %02X %02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                  v >> 24);
    return s;
  }
  ir_file_builder& parsed(const std::string& name, const std::string& protocol, uint32_t address,
                          uint32_t command) {
    return parsed_text(name, protocol, le_hex(address), le_hex(command));
  }
  // A parsed signal with its address and command lines written as given.
  ir_file_builder& parsed_text(const std::string& name, const std::string& protocol,
                               const std::string& address, const std::string& command) {
    text += "#\nname: " + name + "\ntype: parsed\nprotocol: " + protocol + "\naddress: " + address +
            "\ncommand: " + command + "\n";
    return *this;
  }
  ir_file_builder& raw(const std::string& name, const std::vector<uint32_t>& durations,
                       uint32_t frequency = 38000) {
    text += "#\nname: " + name + "\ntype: raw\nfrequency: " + std::to_string(frequency) +
            "\nduty_cycle: 0.330000\ndata:";
    for (const uint32_t d : durations) text += " " + std::to_string(d);
    text += "\n";
    return *this;
  }
  ir_file_builder& line(const std::string& l) {
    text += l + "\n";
    return *this;
  }
};
