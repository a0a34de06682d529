// The IR protocol families: renderings against worked examples of every protocol, binaries built
// for a few commands decoded and recognised through the library (toggles included), values too
// wide refused, and the share of Flipper-IRDB parsed signals that render, when the data is there.
#include "protocols/protocols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "describe/describe.h"
#include "json_schema_check.h"
#include "receiver.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using cli::protocol_key;
using cli::protocol_press;

// Reads whitespace-separated decimal durations in the order written and stops at the end of the
// text or at the first token that is not a number, without reporting it. A mistyped table entry
// therefore comes back short, and the length check in RenderTheWorkedExamples is what catches it.
std::vector<uint32_t> numbers(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream in(text);
  for (uint32_t v = 0; in >> v;) out.push_back(v);
  return out;
}

// Wraps the library's rendering for tests that expect it to succeed. A refusal is recorded as a
// failure together with the library's own sentence. An empty press is then returned, so the
// calling test carries on and its comparisons run against empty durations instead of a missing
// value.
protocol_press render(const std::string& name, uint32_t address, uint32_t command,
                      uint8_t toggle = 0) {
  std::string error;
  const std::optional<protocol_press> p =
      cli::render_protocol_press(name, address, command, toggle, error);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function without a
  // value and so cannot be used in one that returns a press.
  EXPECT_TRUE(p.has_value()) << name << ": " << error;
  return p.value_or(protocol_press{});
}

// A press as published: `frames` times the frame with `between` of space between them; the held
// gap after the press (0 when the example does not give it).
struct worked_example {
  // Spelled exactly as the library knows the protocol: the name is looked up as it stands, and an
  // unknown one is refused with an error.
  const char* protocol;
  // Both are held in 32 bits whatever the protocol, while the width allowed depends on the family:
  // 8 and 8 bits for NEC, 26 address bits for NEC42ext. A value past its width is refused, not cut
  // down.
  uint32_t address, command;
  // Bit value 0 or 1 to render with. The rows that set it to 1 are of RC5, RC5X and RC6; the
  // others leave it at 0.
  uint8_t toggle;
  uint8_t frames;
  // The first is 0 where the press is a single frame, since nothing then lies between frames. A
  // held gap of 0 means the example says nothing about it, so it is not compared.
  uint32_t between, held_gap;
  // Length of the whole press, not of one frame: frames times the frame's durations, plus one
  // space between each two frames. A SIRC frame has 25 durations, so three of them give 3 * 25 + 2
  // = 77; a Pioneer press gives 2 * 67 + 1 = 135.
  size_t count;
  // Marks and spaces in turn, in microseconds, starting and ending with a mark, so a frame has an
  // odd number of durations. Values go out lowest bit first in the NEC rows: after the leader 9000
  // 4500, the first row has the spaces 560, 560, 1690, which are the bits 0, 0, 1 of address 0x4.
  const char* frame;
};

// Per protocol: examples chosen to cover its fields (toggle bits included), then buttons of real
// remotes of Flipper-IRDB, each with the press a Flipper sends for it.
const worked_example WORKED[] = {
    {"NEC", 0x4, 0x8, 0, 1, 0, 42020, 67,
     "9000 4500 560 560 560 560 560 1690 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 "
     "560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 1690 560 "
     "560 560 560 560 560 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 1690 "
     "560 1690 560"},
    {"NEC", 0x0, 0x45, 0, 1, 0, 42020, 67,
     "9000 4500 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 "
     "560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 1690 560 560 560 "
     "560 560 560 560 1690 560 560 560 560 560 1690 560 560 560 1690 560 1690 560 1690 560 560 560 "
     "1690 560"},
    {"NEC", 0x1, 0x2, 0, 1, 0, 0, 67,
     "9000 4500 560 1690 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 "
     "560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 1690 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 "
     "560 1690 560"},
    {"NEC", 0x80, 0x1A, 0, 1, 0, 0, 67,
     "9000 4500 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 560 1690 "
     "560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 1690 560 560 560 1690 560 "
     "1690 560 560 560 560 560 560 560 1690 560 560 560 1690 560 560 560 560 560 1690 560 1690 560 "
     "1690 560"},
    {"NEC", 0x0, 0x40, 0, 1, 0, 0, 67,
     "9000 4500 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 "
     "560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 560 "
     "560 560 560 560 1690 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 "
     "560 1690 560"},
    {"NECext", 0x7, 0x19E6, 0, 1, 0, 47670, 67,
     "9000 4500 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 560 560 560 560 "
     "560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 1690 560 1690 560 560 560 560 560 "
     "560 560"},
    {"NECext", 0x7E80, 0xE718, 0, 1, 0, 43150, 67,
     "9000 4500 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 1690 560 560 560 1690 "
     "560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 560 1690 560 "
     "1690 560 560 560 560 560 560 560 1690 560 1690 560 1690 560 560 560 560 560 1690 560 1690 "
     "560 1690 560"},
    {"NECext", 0x60AF, 0xBD42, 0, 1, 0, 0, 67,
     "9000 4500 560 1690 560 1690 560 1690 560 1690 560 560 560 1690 560 560 560 1690 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 1690 560 560 560 560 560 1690 560 560 560 560 560 "
     "560 560 560 560 1690 560 560 560 1690 560 560 560 1690 560 1690 560 1690 560 1690 560 560 "
     "560 1690 560"},
    {"NECext", 0xE710, 0xFE01, 0, 1, 0, 0, 67,
     "9000 4500 560 560 560 560 560 560 560 560 560 1690 560 560 560 560 560 560 560 1690 560 1690 "
     "560 1690 560 560 560 560 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 "
     "1690 560"},
    {"NECext", 0x3383, 0x8C73, 0, 1, 0, 0, 67,
     "9000 4500 560 1690 560 1690 560 560 560 560 560 560 560 560 560 560 560 1690 560 1690 560 "
     "1690 560 560 560 560 560 1690 560 1690 560 560 560 560 560 1690 560 1690 560 560 560 560 560 "
     "1690 560 1690 560 1690 560 560 560 560 560 560 560 1690 560 1690 560 560 560 560 560 560 560 "
     "1690 560"},
    {"NEC42", 0x6E, 0x1, 0, 1, 0, 25170, 87,
     "9000 4500 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 "
     "1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 "
     "1690 560"},
    {"NEC42", 0x1234, 0xA5, 0, 1, 0, 25170, 87,
     "9000 4500 560 560 560 560 560 1690 560 560 560 1690 560 1690 560 560 560 560 560 560 560 "
     "1690 560 560 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 560 560 560 560 1690 "
     "560 1690 560 1690 560 560 560 1690 560 1690 560 560 560 1690 560 560 560 1690 560 560 560 "
     "560 560 1690 560 560 560 1690 560 560 560 1690 560 560 560 1690 560 1690 560 560 560 1690 "
     "560 560 560"},
    {"NEC42", 0x6E, 0x0, 0, 1, 0, 0, 87,
     "9000 4500 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 "
     "1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 "
     "1690 560"},
    {"NEC42", 0x6E, 0x4D, 0, 1, 0, 0, 87,
     "9000 4500 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 "
     "1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 560 "
     "560 560 560 1690 560 560 560 560 560 1690 560 560 560 560 560 1690 560 1690 560 560 560 1690 "
     "560"},
    {"NEC42", 0x6E, 0x85, 0, 1, 0, 0, 87,
     "9000 4500 560 560 560 1690 560 1690 560 1690 560 560 560 1690 560 1690 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 "
     "1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 560 560 1690 560 560 560 560 "
     "560 560 560 560 560 1690 560 560 560 1690 560 560 560 1690 560 1690 560 1690 560 1690 560 "
     "560 560"},
    {"NEC42ext", 0x23FEDCB, 0x1234, 0, 1, 0, 22910, 87,
     "9000 4500 560 1690 560 1690 560 560 560 1690 560 560 560 560 560 1690 560 1690 560 1690 560 "
     "560 560 1690 560 1690 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 "
     "560 1690 560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 1690 560 560 560 1690 "
     "560 1690 560 560 560 560 560 560 560 1690 560 560 560 560 560 1690 560 560 560 560 560 560 "
     "560"},
    {"NEC42ext", 0x1, 0xFF, 0, 1, 0, 38730, 87,
     "9000 4500 560 1690 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 "
     "560 560 560 560 560 560 560 560 560 560 1690 560 1690 560 1690 560 1690 560 1690 560 1690 "
     "560 1690 560 1690 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560 560"},
    {"Samsung32", 0x7, 0x7, 0, 1, 0, 46000, 67,
     "4500 4500 550 1650 550 1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 1650 550 "
     "1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 1650 550 1650 550 1650 550 550 550 "
     "550 550 550 550 550 550 550 550 550 550 550 550 550 550 1650 550 1650 550 1650 550 1650 550 "
     "1650 550"},
    {"Samsung32", 0xE, 0xC, 0, 1, 0, 46000, 67,
     "4500 4500 550 550 550 1650 550 1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 "
     "1650 550 1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 550 550 1650 550 1650 550 "
     "550 550 550 550 550 550 550 550 1650 550 1650 550 550 550 550 550 1650 550 1650 550 1650 550 "
     "1650 550"},
    {"Samsung32", 0x7, 0x2, 0, 1, 0, 0, 67,
     "4500 4500 550 1650 550 1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 1650 550 "
     "1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 550 550 1650 550 550 550 550 550 "
     "550 550 550 550 550 550 550 550 1650 550 550 550 1650 550 1650 550 1650 550 1650 550 1650 "
     "550 1650 550"},
    {"Samsung32", 0x7, 0xE6, 0, 1, 0, 0, 67,
     "4500 4500 550 1650 550 1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 1650 550 "
     "1650 550 1650 550 550 550 550 550 550 550 550 550 550 550 550 550 1650 550 1650 550 550 550 "
     "550 550 1650 550 1650 550 1650 550 1650 550 550 550 550 550 1650 550 1650 550 550 550 550 "
     "550 550 550"},
    {"Samsung32", 0x2C, 0x1E, 0, 1, 0, 0, 67,
     "4500 4500 550 550 550 550 550 1650 550 1650 550 550 550 1650 550 550 550 550 550 550 550 550 "
     "550 1650 550 1650 550 550 550 1650 550 550 550 550 550 550 550 1650 550 1650 550 1650 550 "
     "1650 550 550 550 550 550 550 550 1650 550 550 550 550 550 550 550 550 550 1650 550 1650 550 "
     "1650 550"},
    {"RC5", 0x0, 0xC, 0, 1, 0, 27888, 23,
     "888 888 1776 888 888 888 888 888 888 888 888 888 888 888 888 888 888 1776 888 888 1776 888 "
     "888"},
    {"RC5", 0x14, 0x35, 1, 1, 0, 27888, 19,
     "888 888 888 888 888 888 1776 1776 1776 888 888 1776 888 888 1776 1776 1776 1776 888"},
    {"RC5", 0x0, 0xC, 0, 1, 0, 0, 23,
     "888 888 1776 888 888 888 888 888 888 888 888 888 888 888 888 888 888 1776 888 888 1776 888 "
     "888"},
    {"RC5", 0x12, 0xC, 0, 1, 0, 0, 19,
     "888 888 1776 1776 1776 888 888 1776 1776 888 888 888 888 1776 888 888 1776 888 888"},
    {"RC5", 0x16, 0x3B, 0, 1, 0, 0, 19,
     "888 888 1776 1776 1776 1776 888 888 1776 1776 888 888 888 888 1776 1776 888 888 888"},
    {"RC5X", 0x5, 0x1, 0, 1, 0, 27888, 21,
     "1776 888 888 888 888 888 888 1776 1776 1776 1776 888 888 888 888 888 888 888 888 1776 888"},
    {"RC5X", 0x1A, 0x3F, 1, 1, 0, 27888, 21,
     "1776 1776 888 888 888 888 1776 1776 1776 1776 888 888 888 888 888 888 888 888 888 888 888"},
    {"RC5X", 0x0, 0x10, 0, 1, 0, 0, 23,
     "1776 888 888 888 888 888 888 888 888 888 888 888 888 888 888 1776 1776 888 888 888 888 888 "
     "888"},
    {"RC5X", 0x5, 0x30, 0, 1, 0, 0, 21,
     "1776 888 888 888 888 888 888 1776 1776 1776 888 888 888 888 1776 888 888 888 888 888 888"},
    {"RC5X", 0x8, 0x13, 0, 1, 0, 0, 21,
     "1776 888 888 888 888 1776 1776 888 888 888 888 888 888 1776 1776 888 888 1776 888 888 888"},
    {"RC6", 0x0, 0xC, 0, 1, 0, 27000, 41,
     "2666 889 444 888 444 444 444 444 444 888 888 444 444 444 444 444 444 444 444 444 444 444 444 "
     "444 444 444 444 444 444 444 444 444 444 444 888 444 444 888 444 444 444"},
    {"RC6", 0x4, 0x5C, 1, 1, 0, 27000, 35,
     "2666 889 444 888 444 444 444 444 1332 1332 444 444 444 444 444 444 444 444 888 888 444 444 "
     "444 444 888 888 888 444 444 444 444 888 444 444 444"},
    {"RC6", 0x0, 0xC, 0, 1, 0, 0, 41,
     "2666 889 444 888 444 444 444 444 444 888 888 444 444 444 444 444 444 444 444 444 444 444 444 "
     "444 444 444 444 444 444 444 444 444 444 444 888 444 444 888 444 444 444"},
    {"RC6", 0x0, 0x10, 0, 1, 0, 0, 41,
     "2666 889 444 888 444 444 444 444 444 888 888 444 444 444 444 444 444 444 444 444 444 444 444 "
     "444 444 444 444 444 444 444 444 444 888 888 444 444 444 444 444 444 444"},
    {"RC6", 0x0, 0x2B, 0, 1, 0, 0, 37,
     "2666 889 444 888 444 444 444 444 444 888 888 444 444 444 444 444 444 444 444 444 444 444 444 "
     "444 444 444 444 444 444 444 888 888 888 888 888 444 444"},
    {"SIRC", 0x1, 0x15, 0, 3, 25800, 0, 77,
     "2400 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 1200 600 600 600 600 600 "
     "600 600 600"},
    {"SIRC", 0x11, 0x2A, 0, 3, 25200, 0, 77,
     "2400 600 600 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 "
     "600 600 1200"},
    {"SIRC", 0x1, 0x15, 0, 3, 25800, 0, 77,
     "2400 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 1200 600 600 600 600 600 "
     "600 600 600"},
    {"SIRC", 0x1, 0x12, 0, 3, 26400, 0, 77,
     "2400 600 600 600 1200 600 600 600 600 600 1200 600 600 600 600 600 1200 600 600 600 600 600 "
     "600 600 600"},
    {"SIRC", 0x1, 0x13, 0, 3, 25800, 0, 77,
     "2400 600 1200 600 1200 600 600 600 600 600 1200 600 600 600 600 600 1200 600 600 600 600 600 "
     "600 600 600"},
    {"SIRC15", 0x97, 0x48, 0, 3, 20400, 0, 95,
     "2400 600 600 600 600 600 600 600 1200 600 600 600 600 600 1200 600 1200 600 1200 600 1200 "
     "600 600 600 1200 600 600 600 600 600 1200"},
    {"SIRC15", 0x1A, 0x19, 0, 3, 21000, 0, 95,
     "2400 600 1200 600 600 600 600 600 1200 600 1200 600 600 600 600 600 600 600 1200 600 600 600 "
     "1200 600 1200 600 600 600 600 600 600"},
    {"SIRC15", 0x54, 0x15, 0, 3, 21000, 0, 95,
     "2400 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 600 600 600 600 1200 600 "
     "600 600 1200 600 600 600 1200 600 600"},
    {"SIRC15", 0x10, 0x60, 0, 3, 22800, 0, 95,
     "2400 600 600 600 600 600 600 600 600 600 600 600 1200 600 1200 600 600 600 600 600 600 600 "
     "600 600 1200 600 600 600 600 600 600"},
    {"SIRC15", 0x90, 0x54, 0, 3, 21600, 0, 95,
     "2400 600 600 600 600 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 600 600 "
     "600 600 1200 600 600 600 600 600 1200"},
    {"SIRC20", 0x93A, 0x15, 0, 3, 13200, 0, 125,
     "2400 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600 600 600 600 1200 600 600 600 "
     "1200 600 1200 600 1200 600 600 600 600 600 1200 600 600 600 600 600 1200 600 600"},
    {"SIRC20", 0xE1A, 0x7F, 0, 3, 10800, 0, 125,
     "2400 600 1200 600 1200 600 1200 600 1200 600 1200 600 1200 600 1200 600 600 600 1200 600 600 "
     "600 1200 600 1200 600 600 600 600 600 600 600 600 600 1200 600 1200 600 1200 600 600"},
    {"SIRC20", 0x93A, 0x16, 0, 3, 13200, 0, 125,
     "2400 600 600 600 1200 600 1200 600 600 600 1200 600 600 600 600 600 600 600 1200 600 600 600 "
     "1200 600 1200 600 1200 600 600 600 600 600 1200 600 600 600 600 600 1200 600 600"},
    {"SIRC20", 0x73A, 0x34, 0, 3, 12600, 0, 125,
     "2400 600 600 600 600 600 1200 600 600 600 1200 600 1200 600 600 600 600 600 1200 600 600 600 "
     "1200 600 1200 600 1200 600 600 600 600 600 1200 600 1200 600 1200 600 600 600 600"},
    {"SIRC20", 0x55A, 0x64, 0, 3, 13200, 0, 125,
     "2400 600 600 600 600 600 1200 600 600 600 600 600 1200 600 1200 600 600 600 1200 600 600 600 "
     "1200 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 1200 600 600 600 600"},
    {"Kaseikyo", 0x200280, 0x3D0, 0, 1, 0, 130000, 99,
     "3456 1728 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "1296 432 432 432 1296 432 1296 432 1296 432 1296 432 432 432 432 432 1296 432 432 432 1296 "
     "432 1296 432 1296 432 1296 432 432 432 1296 432"},
    {"Kaseikyo", 0x1325441, 0x29B, 0, 1, 0, 130000, 99,
     "3456 1728 432 432 432 432 432 1296 432 432 432 1296 432 432 432 1296 432 432 432 432 432 "
     "1296 432 432 432 432 432 1296 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 1296 432 432 432 1296 432 432 432 432 432 432 432 1296 432 1296 432 432 432 "
     "1296 432 1296 432 432 432 432 432 1296 432 432 432 1296 432 1296 432 432 432 432 432 432 432 "
     "432 432 1296 432 1296 432 432 432 432 432 1296 432"},
    {"Kaseikyo", 0x200280, 0x3D0, 0, 1, 0, 0, 99,
     "3456 1728 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "1296 432 432 432 1296 432 1296 432 1296 432 1296 432 432 432 432 432 1296 432 432 432 1296 "
     "432 1296 432 1296 432 1296 432 432 432 1296 432"},
    {"Kaseikyo", 0x325443, 0x5, 0, 1, 0, 0, 99,
     "3456 1728 432 432 432 432 432 1296 432 432 432 1296 432 432 432 1296 432 432 432 432 432 "
     "1296 432 432 432 432 432 1296 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 1296 432 432 432 1296 432 1296 432 432 432 432 432 1296 432 432 432 1296 432 "
     "432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 1296 432 1296 432 "
     "432 432 432 432 1296 432 432 432 432 432 432 432"},
    {"Kaseikyo", 0x22002B0, 0x20, 0, 1, 0, 0, 99,
     "3456 1728 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 432 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 1296 "
     "432 1296 432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 432 "
     "432 432 432 1296 432 432 432 432 432 432 432 432 432 432 432 1296 432 432 432 1296 432 432 "
     "432 432 432 1296 432 1296 432 432 432 432 432"},
    {"RCA", 0xF, 0x54, 0, 1, 0, 8000, 51,
     "4000 4000 500 2000 500 2000 500 2000 500 2000 500 1000 500 1000 500 2000 500 1000 500 2000 "
     "500 1000 500 2000 500 1000 500 1000 500 1000 500 1000 500 1000 500 2000 500 2000 500 1000 "
     "500 2000 500 1000 500 2000 500 1000 500 2000 500"},
    {"RCA", 0x5, 0x3A, 0, 1, 0, 8000, 51,
     "4000 4000 500 2000 500 1000 500 2000 500 1000 500 1000 500 2000 500 1000 500 2000 500 2000 "
     "500 2000 500 1000 500 1000 500 1000 500 2000 500 1000 500 2000 500 2000 500 1000 500 2000 "
     "500 1000 500 1000 500 1000 500 2000 500 2000 500"},
    {"RCA", 0xF, 0x54, 0, 1, 0, 0, 51,
     "4000 4000 500 2000 500 2000 500 2000 500 2000 500 1000 500 1000 500 2000 500 1000 500 2000 "
     "500 1000 500 2000 500 1000 500 1000 500 1000 500 1000 500 1000 500 2000 500 2000 500 1000 "
     "500 2000 500 1000 500 2000 500 1000 500 2000 500"},
    {"RCA", 0xF, 0xC5, 0, 1, 0, 0, 51,
     "4000 4000 500 2000 500 2000 500 2000 500 2000 500 2000 500 1000 500 2000 500 1000 500 1000 "
     "500 1000 500 2000 500 2000 500 1000 500 1000 500 1000 500 1000 500 1000 500 2000 500 1000 "
     "500 2000 500 2000 500 2000 500 1000 500 1000 500"},
    {"RCA", 0xF, 0xFC, 0, 1, 0, 0, 51,
     "4000 4000 500 2000 500 2000 500 2000 500 2000 500 1000 500 1000 500 2000 500 2000 500 2000 "
     "500 2000 500 2000 500 2000 500 1000 500 1000 500 1000 500 1000 500 2000 500 2000 500 1000 "
     "500 1000 500 1000 500 1000 500 1000 500 1000 500"},
    {"Pioneer", 0xA5, 0x1C, 0, 2, 26500, 0, 135,
     "8500 4225 500 1500 500 500 500 1500 500 500 500 500 500 1500 500 500 500 1500 500 500 500 "
     "1500 500 500 500 1500 500 1500 500 500 500 1500 500 500 500 500 500 500 500 1500 500 1500 "
     "500 1500 500 500 500 500 500 500 500 1500 500 1500 500 500 500 500 500 500 500 1500 500 1500 "
     "500 1500 500"},
    {"Pioneer", 0x3C, 0x81, 0, 2, 26500, 0, 135,
     "8500 4225 500 500 500 500 500 1500 500 1500 500 1500 500 1500 500 500 500 500 500 1500 500 "
     "1500 500 500 500 500 500 500 500 500 500 1500 500 1500 500 1500 500 500 500 500 500 500 500 "
     "500 500 500 500 500 500 1500 500 500 500 1500 500 1500 500 1500 500 1500 500 1500 500 1500 "
     "500 500 500"},
    {"Pioneer", 0xAA, 0x1C, 0, 2, 26500, 0, 135,
     "8500 4225 500 500 500 1500 500 500 500 1500 500 500 500 1500 500 500 500 1500 500 1500 500 "
     "500 500 1500 500 500 500 1500 500 500 500 1500 500 500 500 500 500 500 500 1500 500 1500 500 "
     "1500 500 500 500 500 500 500 500 1500 500 1500 500 500 500 500 500 500 500 1500 500 1500 500 "
     "1500 500"},
    {"Pioneer", 0xA1, 0x84, 0, 2, 26500, 0, 135,
     "8500 4225 500 1500 500 500 500 500 500 500 500 500 500 1500 500 500 500 1500 500 500 500 "
     "1500 500 1500 500 1500 500 1500 500 500 500 1500 500 500 500 500 500 500 500 1500 500 500 "
     "500 500 500 500 500 500 500 1500 500 1500 500 1500 500 500 500 1500 500 1500 500 1500 500 "
     "1500 500 500 500"},
    {"Pioneer", 0xA5, 0x4C, 0, 2, 26500, 0, 135,
     "8500 4225 500 1500 500 500 500 1500 500 500 500 500 500 1500 500 500 500 1500 500 500 500 "
     "1500 500 500 500 1500 500 1500 500 500 500 1500 500 500 500 500 500 500 500 1500 500 1500 "
     "500 500 500 500 500 1500 500 500 500 1500 500 1500 500 500 500 500 500 1500 500 1500 500 500 "
     "500 1500 500"},
};

// Builds the expected press from the table's single frame and compares it with the library's
// rendering duration by duration. The table stores one frame even for protocols that send several,
// so the copies and the spaces between them are put together here.
TEST(Protocols, RenderTheWorkedExamples) {
  for (const worked_example& w : WORKED) {
    SCOPED_TRACE(std::string(w.protocol) + " " + std::to_string(w.address) + "/" +
                 std::to_string(w.command) + " T=" + std::to_string(w.toggle));
    const std::vector<uint32_t> frame = numbers(w.frame);
    std::vector<uint32_t> want;
    // The space goes in front of the second and later frames only, so the expected press ends with
    // the last frame's mark and no silence. For SIRC 0x1/0x15 that is frame, 25800, frame, 25800,
    // frame.
    for (uint8_t f = 0; f < w.frames; ++f) {
      if (f > 0) want.push_back(w.between);
      want.insert(want.end(), frame.begin(), frame.end());
    }
    // Checks the table itself before the library: a duration lost or added while editing a frame
    // string stops the test here, rather than showing up as a wrong rendering.
    ASSERT_EQ(want.size(), w.count);
    const protocol_press p = render(w.protocol, w.address, w.command, w.toggle);
    EXPECT_EQ(p.durations, want);
    if (w.held_gap != 0) {
      EXPECT_EQ(p.repeat_gap, w.held_gap);
    }
  }
}

// What a held key sends after the press, and the carrier, for each family.
TEST(Protocols, HeldRepeatsAndCarriers) {
  // One key per protocol with the timing expected while it is held. Every row is rendered with
  // toggle bit 0, the default of render.
  struct held_case {
    const char* protocol;
    uint32_t address, command;
    // The gap follows the press and the spacing follows each repeat. NEC shows why they differ:
    // the press 0x04/0x08 lasts 67980, and 67980 + 42020 = 110000, while the short repeat lasts
    // 9000 + 2250 + 560 = 11810, and 11810 + 98190 = 110000. Both start-to-start times come out
    // the same. Where the whole frame is sent again, the two values are equal.
    uint32_t carrier, gap, spacing;
    std::vector<uint32_t> repeat;  // empty: the press's last frame again
  };
  const held_case cases[] = {
      {"NEC", 0x04, 0x08, 38000, 42020, 98190, {9000, 2250, 560}},
      {"NECext", 0x07, 0x19E6, 38000, 47670, 98190, {9000, 2250, 560}},
      {"NEC42", 0x6E, 0x01, 38000, 25170, 98190, {9000, 2250, 560}},
      {"NEC42ext", 0x23FEDCB, 0x1234, 38000, 22910, 98190, {9000, 2250, 560}},
      {"Samsung32", 0x07, 0x07, 38000, 46000, 97000, {4500, 4500, 550, 1650, 550}},
      {"RC5", 0x00, 0x0C, 36000, 27888, 27888, {}},
      {"RC5X", 0x05, 0x01, 36000, 27888, 27888, {}},
      {"RC6", 0x00, 0x0C, 36000, 27000, 27000, {}},
      {"SIRC", 0x01, 0x15, 40000, 25800, 25800, {}},
      {"SIRC15", 0x97, 0x48, 40000, 20400, 20400, {}},
      {"SIRC20", 0x093A, 0x15, 40000, 13200, 13200, {}},
      {"Kaseikyo", 0x200280, 0x3D0, 38000, 130000, 130000, {}},
      {"RCA", 0x0F, 0x54, 38000, 8000, 8000, {}},
      {"Pioneer", 0xA5, 0x1C, 40000, 26500, 26500, {}},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.protocol);
    const protocol_press p = render(c.protocol, c.address, c.command);
    EXPECT_EQ(p.carrier_hz, c.carrier);
    // A fraction here, whereas the card made from the same protocol holds a percentage, 33.0.
    EXPECT_DOUBLE_EQ(p.duty_cycle, 0.33);
    EXPECT_EQ(p.repeat_gap, c.gap);
    EXPECT_EQ(p.repeat_spacing, c.spacing);
    if (c.repeat.empty()) {
      // Has to come before the comparison below, which is given no end for the durations: a repeat
      // longer than the press would make it read past their beginning. ASSERT stops the test in
      // that case.
      ASSERT_LE(p.repeat.size(), p.durations.size());
      // Compares from the back so that a repeat shorter than the press lines up with its end. In a
      // three-frame SIRC press of 77 durations, a repeat of 25 is held against the last 25 and the
      // two earlier frames are left out.
      EXPECT_TRUE(std::equal(p.repeat.rbegin(), p.repeat.rend(), p.durations.rbegin()))
          << "the held frame is the press's last frame";
    } else {
      EXPECT_EQ(p.repeat, c.repeat);
    }
  }
  // A bi-phase frame whose last half-bit is a space leaves it to the silence that follows.
  EXPECT_EQ(render("RC5", 0x00, 0x0C).end_space, 27000U + 888U);  // ends with a 0
  // In RC5 a 1 is a space followed by a mark, and a 0 is a mark followed by a space. Command 0x3B
  // is odd, so its last half-bit is a mark and the silence stays at 27000. For 0x0C, which ends
  // with a 0, the half-bit of 888 left off the durations is added, which makes 27888.
  EXPECT_EQ(render("RC5", 0x16, 0x3B).end_space, 27000U);         // ends with a 1
  // RC6 has the halves the other way round: a 0 ends with a mark, so the even command 0x0C adds
  // nothing to the silence.
  EXPECT_EQ(render("RC6", 0x00, 0x0C).end_space, 27000U);
  // Command 0x2B is odd and an RC6 1 ends with a space, so its half-bit of 444 joins the silence:
  // 27444.
  EXPECT_EQ(render("RC6", 0x00, 0x2B).end_space, 27000U + 444U);
  // A zero means the binary's press has no space after its last mark; binary_press relies on this
  // to tell whether to append one.
  EXPECT_EQ(render("NEC", 0x00, 0x45).end_space, 0U);
}

// A loaded binary in a context of its own.
struct loaded_binary {
  // The context owns the toggle state and the opened binary, so each loaded_binary starts afresh
  // and tests do not affect one another. The deleter is a plain function pointer, which is why it
  // has to be given along with the new context.
  std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx{tolvane_ctx_new(nullptr),
                                                           tolvane_ctx_free};
  // Kept beside the context so that the pointer handed to tolvane_open_binary still points at live
  // bytes while keys are being decoded. Do not change or resize the vector after load.
  std::vector<uint8_t> bytes;

  // Sends one press of the key and returns the durations the library wrote, widened to 32 bits so
  // they compare directly with a rendering. The call has a side effect: for a protocol with a
  // toggle bit, each decode moves on to the other bit value, so the number and order of calls
  // matter to what the next one returns.
  std::vector<uint32_t> decode(uint8_t key) {
    // The library writes 16-bit durations into a buffer of fixed capacity and returns how many it
    // used. Only that many are passed on; the rest of the buffer is filler.
    std::vector<uint16_t> out(IR_TIME_CAPACITY, 0);
    const uint16_t n = tolvane_decode(ctx.get(), key, out.data(), nullptr);
    return std::vector<uint32_t>(out.begin(), out.begin() + n);
  }
};

// The category all the binaries here are built for. It has 24 key codes, 0 to 23, which limits
// keys_of and sets the chunk size in the Flipper test. Category 1 would not do: it is refused as
// not command-typed.
constexpr uint8_t CATEGORY = 2;

// Builds the binary for one protocol and address and opens it in b's context. Callers must check
// the result: a refused build is reported here with its reason, but a binary the library does not
// open only gives false.
bool load(loaded_binary& b, const std::string& protocol, uint32_t address,
          const std::vector<protocol_key>& keys) {
  std::string error;
  cli::remote_card card;
  if (!cli::protocol_binary(protocol, address, keys, CATEGORY, b.bytes, card, error)) {
    ADD_FAILURE() << protocol << ": " << error;
    return false;
  }
  // The sub-category is not taken from the bytes but from the card that was generated with them,
  // so both must come from the same protocol_binary call. The library answers 0 when it has opened
  // the binary.
  return tolvane_open_binary(b.ctx.get(), CATEGORY, card.sub_cate.value_or(0), b.bytes.data(),
                             uint16_t(b.bytes.size())) == 0;
}

// What the binary's press of a command should send: the press, then its end space.
std::vector<uint32_t> binary_press(const std::string& protocol, uint32_t address, uint32_t command,
                                   uint8_t toggle) {
  // The expectation comes from the renderer, which the worked examples check on its own, so a
  // mismatch with the binary after those pass points at the generated binary or its decoding.
  const protocol_press p = render(protocol, address, command, toggle);
  std::vector<uint32_t> d = p.durations;
  // RC5 0x00/0x0C has 23 durations and an end space of 27888, so 24 are expected, the last of them
  // the silence. NEC has an end space of 0 and stays at its 67; pushing the zero would make every
  // such comparison fail by one duration.
  if (p.end_space != 0) d.push_back(p.end_space);
  return d;
}

// One binary's worth of keys: the commands share a protocol and an address and become separate
// keys through keys_of.
struct family_case {
  const char* protocol;
  uint32_t address;
  std::vector<uint32_t> commands;
};
// For each protocol an address and a few commands: the widest values, all ones and zeros, and
// commands whose frames differ in their number of ones.
const family_case FAMILIES[] = {
    {"NEC", 0x04, {0x08, 0x00, 0xFF, 0x45}},
    {"NECext", 0xFF04, {0x19E6, 0xFFFF, 0x0000, 0x38C7}},
    {"NEC42", 0x1FFF, {0x01, 0xA5, 0xFF}},
    {"NEC42ext", 0x3FFFFFF, {0x1234, 0xFFFF, 0x0001}},
    {"Samsung32", 0x07, {0x07, 0x02, 0xE6, 0xFF}},
    {"RC5", 0x14, {0x35, 0x0C, 0x3F, 0x00}},
    {"RC5X", 0x1A, {0x3F, 0x01, 0x7F, 0x40}},
    {"RC6", 0x04, {0x5C, 0x0C, 0xFF, 0x2B}},
    {"SIRC", 0x01, {0x15, 0x12, 0x7F, 0x00}},
    {"SIRC15", 0x97, {0x48, 0x19, 0x7F, 0x00}},
    {"SIRC20", 0x1FFF, {0x15, 0x7F, 0x00, 0x64}},
    {"Kaseikyo", 0x1325441, {0x29B, 0x3FF, 0x000, 0x005}},
    {"RCA", 0x0F, {0x54, 0xC5, 0xFC, 0x00}},
    {"Pioneer", 0xA5, {0x1C, 0x4C, 0xFF, 0x00}},
};

// Gives the commands the key codes 1, 4, 7, 10 and so on, so that a key code never equals its
// position in the list and a mix-up of the two shows. Code 0 stays free, which the test of a key
// code without a key depends on. In a category of 24 codes there is room for eight commands: the
// eighth gets 22, a ninth would get 25.
std::vector<protocol_key> keys_of(const std::vector<uint32_t>& commands) {
  std::vector<protocol_key> keys;
  for (size_t i = 0; i < commands.size(); ++i)
    keys.push_back(protocol_key{uint8_t(3 * i + 1), commands[i], "key " + std::to_string(i)});
  return keys;
}

// Presses every key of each family's binary and compares with the rendering, following the toggle
// bit by hand. The context is new for each family, so the count of presses, and with it the
// expected bit, starts over.
TEST(Protocols, BinariesPressTheRenderedDurations) {
  for (const family_case& f : FAMILIES) {
    SCOPED_TRACE(f.protocol);
    loaded_binary b;
    const std::vector<protocol_key> keys = keys_of(f.commands);
    ASSERT_TRUE(load(b, f.protocol, f.address, keys));
    const bool toggles = cli::find_protocol(f.protocol)->toggles;
    uint8_t toggle = 0;  // the first press after a load sends toggle bit 0
    // The second round goes on from the toggle bit the first one left, without loading again, and
    // shows that earlier presses of other keys do not change what a key sends.
    for (int round = 0; round < 2; ++round) {
      for (const protocol_key& k : keys) {
        SCOPED_TRACE("key " + std::to_string(k.key_code) + " T=" + std::to_string(toggle));
        // Exactly one decode per step of the loop. An extra call here, even for a message, would
        // flip the binary's toggle bit and put the following expectations out of step for RC5,
        // RC5X and RC6.
        EXPECT_EQ(b.decode(k.key_code), binary_press(f.protocol, f.address, k.command, toggle));
        // The next press is expected with the other bit, whichever key it is: the bit belongs to
        // the loaded binary and not to a key. With four keys the expected bits run 0, 1, 0, 1.
        if (toggles) toggle ^= 1U;
      }
    }
    // A key code without a key sends command 0.
    EXPECT_EQ(b.decode(0), binary_press(f.protocol, f.address, 0, toggle));
  }
}

// Goes the other way from the previous test: renders a press, hands it to the recogniser as a
// capture and expects the key back. Each press is tried both exact and distorted, since a real
// receiver never returns the nominal durations.
TEST(Protocols, TheRecogniserFindsEachRenderedPress) {
  // Counts up across all families, so each press gets a distortion of its own while a rerun of the
  // test gets the same ones again.
  uint32_t seed = 1;
  for (const family_case& f : FAMILIES) {
    SCOPED_TRACE(f.protocol);
    loaded_binary b;
    const std::vector<protocol_key> keys = keys_of(f.commands);
    ASSERT_TRUE(load(b, f.protocol, f.address, keys));
    for (const protocol_key& k : keys) {
      // Protocols without a toggle bit pass through both values too. For them the second pass is
      // another capture with a new seed, and the check of the reported bit is left out.
      for (uint8_t toggle = 0; toggle < 2; ++toggle) {
        // The durations alone, without the end space: the captures below bring their own ending.
        const std::vector<uint32_t> press =
            render(f.protocol, f.address, k.command, toggle).durations;
        // The press as rendered, ending with a long space, and as a receiver gives it: marks
        // longer and spaces shorter, jitter, and the press held for two or three frames.
        std::vector<uint32_t> clean = press;
        // The rendered press ends with a mark, so this adds the closing space. At 100000 it is far
        // longer than the spaces inside a press, the longest of which, between Pioneer frames, is
        // 26500.
        clean.push_back(100000);
        receiver_model model;
        model.seed = seed++;
        // The receiver model takes 16-bit durations. Narrowing loses nothing, as the longest
        // values within these presses are the spaces between frames, well below 65536; the long
        // closing space is added only to the other capture.
        const std::vector<uint32_t> received =
            receive(std::vector<uint16_t>(press.begin(), press.end()), model);
        // Pointers, so that both captures go through the same checks without being copied and the
        // trace can tell them apart by address.
        const std::vector<uint32_t>* const captures[] = {&clean, &received};
        for (const std::vector<uint32_t>* capture : captures) {
          SCOPED_TRACE("key " + std::to_string(k.key_code) + " T=" + std::to_string(toggle) +
                       (capture == &clean ? " as sent" : " received"));
          tolvane_recognition r{};
          ASSERT_EQ(tolvane_recognize(b.ctx.get(), capture->data(), uint32_t(capture->size()),
                                      nullptr, &r),
                    TOLVANE_RECOGNIZE_MATCH);
          // At least one match must be there before the first is read; only that first one is
          // examined, so the right protocol and key must come out on top.
          ASSERT_GE(r.match_count, 1);
          const tolvane_match& m = r.matches[0];
          // A match carries a list of key codes, and the pressed key has to be among them; its
          // position in the list does not matter.
          EXPECT_NE(std::find(m.keys, m.keys + m.key_count, k.key_code), m.keys + m.key_count);
          if (cli::find_protocol(f.protocol)->toggles) {
            // The toggle bit was chosen by the test when rendering, not by the binary, so this
            // shows that it is read out of the capture.
            EXPECT_EQ(m.toggle, toggle);
          }
        }
      }
    }
  }
}

// The card carries what the binary cannot, and the structured description compiles to the very
// same bytes and card.
TEST(Protocols, CardsAndDescriptionsGoWithTheBinary) {
  // Parsed once for all families. It is read from the source tree through a path fixed at build
  // time, so the descriptions are checked against the published schema and not a copy made for the
  // tests.
  const nlohmann::json description_schema = nlohmann::json::parse(
      read_text(std::string(TOLVANE_SOURCE_DIR) + "/docs/description.schema.json"));
  for (const family_case& f : FAMILIES) {
    SCOPED_TRACE(f.protocol);
    const std::vector<protocol_key> keys = keys_of(f.commands);
    std::vector<uint8_t> bytes;
    cli::remote_card card;
    std::string error;
    ASSERT_TRUE(cli::protocol_binary(f.protocol, f.address, keys, CATEGORY, bytes, card, error));
    const cli::protocol_info& p = *cli::find_protocol(f.protocol);
    EXPECT_EQ(card.category, CATEGORY);
    // The prefix covers SIRC, SIRC15 and SIRC20, which need sub-category 2; the other families use
    // 1. load passes this value on when it opens a binary, so a wrong one would also disturb the
    // tests that decode.
    EXPECT_EQ(card.sub_cate, std::string(f.protocol).starts_with("SIRC") ? 2 : 1);
    EXPECT_EQ(card.carrier_hz, p.carrier_hz);
    // A percentage, not the fraction 0.33 that a rendered press has. The fallback of 0 turns a
    // missing value into a failed comparison.
    EXPECT_DOUBLE_EQ(card.duty_cycle_percent.value_or(0), 33.0);
    // The second key has code 4 and the name "key 1", so the lookup succeeds only if names are
    // filed by key code and not by position. Every family has at least three commands, so the
    // index is valid.
    EXPECT_EQ(card.keys.at(keys[1].key_code), keys[1].name);
    // One note goes with every protocol, and those with a toggle bit get a second.
    EXPECT_EQ(card.notes.size(), p.toggles ? 2U : 1U);
    EXPECT_NO_THROW(cli::check_card(card, "card"));

    nlohmann::ordered_json d;
    ASSERT_TRUE(cli::protocol_description(f.protocol, f.address, keys, CATEGORY, d, error));
    // The description is an ordered_json, which keeps the order in which its members were written,
    // while the schema check takes a plain json. Dumping and parsing converts it. An empty list of
    // errors is expected, and on failure gtest prints the errors themselves.
    EXPECT_EQ(json_schema_errors(description_schema, nlohmann::json::parse(d.dump())),
              std::vector<std::string>{});
    // The second route to the same binary: the original description, in its own member order, goes
    // through the general compiler. The bytes and the card must agree with what protocol_binary
    // made directly, so a change to one route has to be matched in the other.
    const cli::compiled_binary compiled = cli::compile_description(d);
    EXPECT_EQ(compiled.bytes, bytes);
    EXPECT_EQ(compiled.sub_cate, card.sub_cate);
    ASSERT_TRUE(compiled.card.has_value());
    // Comparing the JSON forms covers every field that card_json writes at once, and a failure
    // shows both cards in readable form.
    EXPECT_EQ(cli::card_json(*compiled.card), cli::card_json(card));
  }
}

// Checks the exact wording, because the sentence is passed on to the user as it is, and checks
// that rendering and building refuse alike. The last row is an unknown protocol name, which is
// caught even though its address and command are both 0.
TEST(Protocols, ValuesTooWideAreRefusedWithOneSentence) {
  struct wide_case {
    const char* protocol;
    uint32_t address, command;
    const char* message;
  };
  // Most values are the first that no longer fit: 0x100 needs nine bits where NEC has eight, and
  // 0x2000 is 2 to the 13th where NEC42 takes 13 bits. RC5 and RC5X differ by one command bit, so
  // 0x40 is refused for RC5 while RC5X is only refused at 0x80.
  const wide_case cases[] = {
      {"NEC", 0x100, 0x00, "The NEC address 0x100 is wider than its 8 bits."},
      {"NEC", 0x00, 0x100, "The NEC command 0x100 is wider than its 8 bits."},
      {"NECext", 0x00, 0x38C738, "The NECext command 0x38C738 is wider than its 16 bits."},
      {"NEC42", 0x2000, 0x00, "The NEC42 address 0x2000 is wider than its 13 bits."},
      {"NEC42ext", 0x4000000, 0x00, "The NEC42ext address 0x4000000 is wider than its 26 bits."},
      {"RC5", 0x00, 0x40, "The RC5 command 0x40 is wider than its 6 bits."},
      {"RC5", 0x20, 0x00, "The RC5 address 0x20 is wider than its 5 bits."},
      {"RC5X", 0x00, 0x80, "The RC5X command 0x80 is wider than its 7 bits."},
      {"RC6", 0x100, 0x00, "The RC6 address 0x100 is wider than its 8 bits."},
      {"SIRC", 0x20, 0x00, "The SIRC address 0x20 is wider than its 5 bits."},
      {"SIRC15", 0x00, 0x80, "The SIRC15 command 0x80 is wider than its 7 bits."},
      {"SIRC20", 0x2000, 0x00, "The SIRC20 address 0x2000 is wider than its 13 bits."},
      {"Kaseikyo", 0x00, 0x400, "The Kaseikyo command 0x400 is wider than its 10 bits."},
      {"RCA", 0x10, 0x00, "The RCA address 0x10 is wider than its 4 bits."},
      {"Pioneer", 0x00, 0x100, "The Pioneer command 0x100 is wider than its 8 bits."},
      {"Samsung32", 0x100, 0x00, "The Samsung32 address 0x100 is wider than its 8 bits."},
      {"NEC1", 0x00, 0x00, "The protocol \"NEC1\" is not one of the known ones."},
  };
  for (const wide_case& c : cases) {
    SCOPED_TRACE(c.protocol);
    std::string error;
    // Stands on the optional being empty; the message is compared separately, so a refusal with
    // the wrong reason fails too.
    EXPECT_FALSE(cli::render_protocol_press(c.protocol, c.address, c.command, 0, error));
    EXPECT_EQ(error, c.message);
    // A binary with such a key is refused the same way, and nothing is written.
    std::vector<uint8_t> bytes;
    cli::remote_card card;
    std::string binary_error;
    // A single key with code 0, valid in this category, so that the width or the name is the only
    // thing left to refuse.
    EXPECT_FALSE(cli::protocol_binary(c.protocol, c.address, {{0, c.command, ""}}, CATEGORY, bytes,
                                      card, binary_error));
    EXPECT_EQ(binary_error, c.message);
    // The vector starts empty and must still be so: a refusal may not leave part of a binary with
    // the caller.
    EXPECT_TRUE(bytes.empty());
  }
  // Key codes the category does not have, or given twice.
  std::string error;
  cli::cmd_layout l;
  // Codes count from 0, so 24 is the first one outside a category of 24 keys.
  EXPECT_FALSE(cli::protocol_layout("NEC", 0, {{24, 1, ""}}, CATEGORY, l, error));
  EXPECT_EQ(error, "Key code 24 is outside category 2, which has 24.");
  // The two entries carry different commands, 1 and 2, and there is no rule for which would win,
  // so the layout is refused instead of keeping one.
  EXPECT_FALSE(cli::protocol_layout("NEC", 0, {{1, 1, ""}, {1, 2, ""}}, CATEGORY, l, error));
  EXPECT_EQ(error, "Key code 1 is given twice.");
  // The key and its command are the same as a valid one for category 2; only the category is at
  // fault.
  EXPECT_FALSE(cli::protocol_layout("NEC", 0, {{1, 1, ""}}, 1, l, error));
  EXPECT_EQ(error, "Category 1 is not a command-typed category.");
}

// ---- Flipper-IRDB: the parsed signals of the sample ---------------------------------------------

// The four little-endian bytes of an address or command line, or false when they are not that.
bool value_of(const std::string& text, uint32_t& out) {
  std::istringstream in(text);
  std::string byte;
  uint32_t v = 0;
  int count = 0;
  while (in >> byte) {
    // Each byte must be written with two digits, and a fifth one is refused before it could be
    // shifted out of the 32 bits.
    if (byte.size() != 2 || count == 4) return false;
    char* end = nullptr;
    const unsigned long b = std::strtoul(byte.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so for a byte such as "4G" the end lies
    // one character in and the text is refused instead of being read as 4.
    if (end != byte.c_str() + 2) return false;
    // The first byte is the lowest: "04 01 00 00" gives 0x04 + (0x01 << 8) = 0x104. The count goes
    // up in the same expression, so the shifts are 0, 8, 16 and 24.
    v |= uint32_t(b) << (8 * count++);
  }
  // Written even when too few bytes were found, so the value may be used only if the result is
  // true. An empty text, as from a missing line, gives 0 and false.
  out = v;
  return count == 4;
}

// Every parsed signal of the sample rendered, and those of one file, protocol and address built
// into binaries of up to 24 keys (one per distinct command) whose presses decode to the
// renderings.
TEST(Protocols, FlipperParsedSignalsRender) {
  // The sample is not required for a build: without the directory the test is skipped, which gtest
  // reports as such and not as a pass.
  const std::filesystem::path root = std::filesystem::path(shared_data_dir()) / "flipper-irdb-dev";
  if (!std::filesystem::is_directory(root))
    GTEST_SKIP() << "no Flipper-IRDB sample at " << root.string();
  size_t parsed = 0, rendered = 0, binaries = 0, decoded = 0;
  std::map<std::string, size_t> refused;  // by reason, for the report
  // Collected instead of asserted on the spot, so that one bad signal does not end the run and the
  // report at the end covers the whole sample.
  std::vector<std::string> faults;        // binaries that do not press what was rendered
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".ir") continue;
    std::ifstream in(entry.path());
    // The key and value lines of the signal being read, gathered until the next signal's name or
    // the end of the file shows that it is complete.
    std::map<std::string, std::string> block;
    // The distinct commands of each protocol and address of the file.
    std::map<std::pair<std::string, uint32_t>, std::vector<uint32_t>> groups;
    // Closes the signal gathered in block: counts it, renders it with toggle bit 0 and, if that
    // works, files its command under protocol and address. Signals of another type, and lines
    // ahead of the first name, are dropped. Grouping is needed because a binary is built for one
    // protocol and one address.
    auto finish = [&] {
      if (block["type"] == "parsed") {
        ++parsed;
        uint32_t a = 0, c = 0;
        std::string error;
        // A line the signal does not have reads as an empty string from the map, which value_of
        // refuses, so an incomplete signal is counted among the refused ones.
        if (!value_of(block["address"], a) || !value_of(block["command"], c)) {
          ++refused["a value that is not 4 hex bytes"];
        } else if (!cli::render_protocol_press(block["protocol"], a, c, 0, error)) {
          // Cut off before the value so that refusals of one kind add up: "The NEC address 0x100
          // is wider than its 8 bits." is counted as "The NEC address". A message without such a
          // value, as for an unknown protocol, is kept whole.
          ++refused[error.substr(0, error.find(" 0x"))];
        } else {
          ++rendered;
          std::vector<uint32_t>& g = groups[{block["protocol"], a}];
          // A file may name the same command more than once; it gets one key. The order of first
          // appearance is kept, and the key codes follow from it.
          if (std::find(g.begin(), g.end(), c) == g.end()) g.push_back(c);
        }
      }
      // Without this, a signal that lacks a line would take over the value of the one before it.
      block.clear();
    };
    for (std::string line; std::getline(in, line);) {
      // getline leaves the carriage return of files with Windows line ends, which would otherwise
      // stay in the value, so that "parsed" would not be recognised.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      // Drops the spaces after the colon. If nothing else follows, the search finds no position
      // and the erase empties the value.
      value.erase(0, value.find_first_not_of(' '));
      // A name opens a signal, so the previous one is closed first. The order matters: closing
      // after the line was stored would clear the new signal's name with the old lines.
      if (key == "name") finish();
      block[key] = value;
    }
    // No name follows the last signal of a file, so it is closed here; without this call one
    // signal per file would go missing.
    finish();
    for (const auto& [group, commands] : groups) {
      // A binary holds at most the 24 keys of the category, so longer lists are split: 50 commands
      // make binaries of 24, 24 and 2 keys.
      for (size_t first = 0; first < commands.size(); first += 24) {
        std::vector<protocol_key> keys;
        // Codes start again from 0 in each binary and run up to 23 at most, so they stay within
        // the category.
        for (size_t i = first; i < commands.size() && keys.size() < 24; ++i)
          keys.push_back(protocol_key{uint8_t(i - first), commands[i], ""});
        // A new context for each chunk, which puts the toggle bit back to 0 for the expectations
        // below.
        loaded_binary b;
        if (!load(b, group.first, group.second, keys)) {
          // Noted with its file, as the failure reported by load does not say which file the
          // signals came from; the remaining groups are still tried.
          faults.push_back(entry.path().string() + ": " + group.first + " not loaded");
          continue;
        }
        ++binaries;
        // No press yet since the load: a toggle bit starts at 0, and key i is press i.
        for (size_t i = 0; i < keys.size(); ++i) {
          // Key 0 is pressed with bit 0, key 1 with bit 1, key 2 with bit 0 again. This holds only
          // because the keys are pressed once each and in order.
          const uint8_t toggle = cli::find_protocol(group.first)->toggles ? uint8_t(i % 2) : 0;
          if (b.decode(keys[i].key_code) ==
              binary_press(group.first, group.second, keys[i].command, toggle)) {
            ++decoded;
          } else {
            faults.push_back(entry.path().string() + ": " + group.first + " command " +
                             std::to_string(keys[i].command));
          }
        }
      }
    }
  }
  // A directory without a single parsed signal is a failure, not a skip, and stopping here also
  // keeps the division below from having 0 as its divisor.
  ASSERT_GT(parsed, 0U);
  const double share = 100.0 * double(rendered) / double(parsed);
  // Printed on success as well, since the share rendered is a figure worth following and not just
  // a limit to pass.
  std::printf(
      "Flipper-IRDB sample: %zu of %zu parsed signals render (%.2f %%); %zu binaries "
      "press %zu distinct commands as rendered\n",
      rendered, parsed, share, binaries, decoded);
  for (const auto& [reason, count] : refused)
    std::printf("  refused: %zu × %s\n", count, reason.c_str());
  // Up to one signal in a hundred may be refused, as the collected files can hold protocols or
  // values the library does not take.
  EXPECT_GE(share, 99.0);
  // No such allowance for the binaries: whatever rendered must also load and decode to the same
  // durations. Only the first fault is printed, with the total.
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " faults, the first: " << (faults.empty() ? "" : faults.front());
}

}  // namespace
