// The tolvane tool: converting one remote of a LIRC remote definition (lircd.conf, read by
// lirc/lircd_conf.h) into a command-typed binary whose key presses send exactly what LIRC sends
// for its buttons. The protocol is read in lirc_protocol.cpp, LIRC's frame of a button built in
// lirc_frame.cpp, the layout made and proved in lirc_import.cpp, and remotes of raw codes
// converted in lirc_raw.cpp.
//
// A lircd.conf remote describes a frame as
//   header, plead, pre_data bits, pre, code bits, post, post_data bits, ptrail, foot, gap
// where header, pre and post are a pulse and a space, foot a space and a pulse, plead and ptrail
// one pulse each, and every bit is the `one` or `zero` pair: pulse then space for space-encoded
// remotes, and for bi-phase (RC5) remotes a one is the space then the pulse, a zero the pulse
// then the space. Adjacent durations of one level join into one, a leading space is not sent,
// and a pair with a zero duration (header 9000 0) is not sent at all. Bits go most significant
// first, least significant first with the REVERSE flag. A toggle bit is sent as 1 on the first
// press, 0 on the next, and so on, whatever the code holds there. RC6 remotes are bi-phase with
// the bits of rc6_mask (the trailer bit) at double width. With min_repeat N every press sends
// the frame and N repetitions, with a space after each.
//
// The conversion maps that frame onto the binary's layout (sub_cate 1, one bit per symbol):
// symbol 3 is `one`, symbol 4 `zero`, the fixed parts (header with plead, pre, post, ptrail with
// foot) are direct items of symbols 0, 1, 2 and 5, the toggle bit is a direct item of the toggle
// symbol 5 (its two cycles `one`, then `zero`), and the pre_data, code and post_data bits are
// data items of 2 to 8 bits over row columns that hold them. A double-width bit alike in every
// button is a fixed part, the repetitions of a press and the spaces between them further items. It
// refuses, with a sentence naming the feature, whatever the layout cannot express exactly, and it
// proves each result by decoding every key (both toggle states) through the decoder and comparing
// with the frame above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "describe/cmd_writer.h"
#include "formats/card.h"
#include "lirc/lircd_conf.h"

namespace cli {

// A pulse and a space (or a single pulse), in microseconds; 0 when absent.
struct lircd_pair {
  uint32_t pulse = 0;
  uint32_t space = 0;
  // LIRC sends a pair only when both durations are set.
  bool present() const { return pulse != 0 && space != 0; }
};

// A remote's protocol, read from its parameters.
struct lircd_protocol {
  bool biphase = false;  // RC5 (SHIFT_ENC): a one is space then pulse
  bool reverse = false;  // least significant bit first
  uint32_t bits = 0, pre_data_bits = 0, post_data_bits = 0;
  uint64_t pre_data = 0, post_data = 0;
  lircd_pair header, one, zero, pre, post, foot;
  uint32_t plead = 0, ptrail = 0;
  int toggle_position = -1;  // sending position (0 = first bit sent) of the toggle bit, or -1
  // RC6's double-width bits (rc6_mask): bit i set when the bit sent at position i (0 = first) is
  // sent with both of its durations doubled.
  uint64_t double_width = 0;
  uint32_t total_bits() const { return pre_data_bits + bits + post_data_bits; }
  bool doubled(uint32_t position) const {
    return position < 64 && ((double_width >> position) & 1);
  }
  // The repetitions that every press sends after its frame (min_repeat): the whole frame again
  // (without its header with NO_HEAD_REP, without its foot with NO_FOOT_REP, its code bits
  // inverted where repeat_mask has ones), or, when the remote has a repeat code, header (only
  // with REPEAT_HEADER), plead, the repeat pulse and space, and ptrail. Between two frames LIRC
  // sends a space: the gap, with CONST_LENGTH what is left of it after the frame, or
  // repeat_gap after a repeat code.
  uint32_t min_repeat = 0;
  lircd_pair repeat;
  uint32_t repeat_gap = 0;
  uint64_t repeat_mask = 0;
  bool const_length = false, no_head_rep = false, no_foot_rep = false, repeat_header = false;
  std::vector<std::string> notes;  // what a binary does not carry over, one sentence each
  uint32_t frequency = 38000;      // carrier in Hz (LIRC's default when not given)
  uint32_t duty_cycle = 0;         // percent, 0 when not given
  uint64_t gap = 0;                // microseconds (the smaller one when two are given)
};

// Reads the protocol of a remote, refusing (false with `error`, one sentence naming the
// feature) what a binary cannot express or what is not a frame of pulses and spaces.
[[nodiscard]] bool read_lircd_protocol(const lircd_remote& remote, lircd_protocol& p,
                                       std::string& error);

// What LIRC sends for one press of a button with `code`: the frame and its min_repeat
// repetitions with the spaces between them, from the first pulse to the last pulse (the gap
// after it is left out), in microseconds. press_number counts presses from 0 since the remote
// was loaded: the toggle bit is 1 on even numbers, 0 on odd ones, in every frame of the press.
// Empty when LIRC sends nothing: with CONST_LENGTH, a gap not longer than a frame.
std::vector<uint32_t> lircd_press(const lircd_protocol& p, uint64_t code, uint32_t press_number);

// The spaces LIRC sends after each frame of that press (min_repeat + 1 of them, the last one
// being the gap after the press), or empty when LIRC sends nothing.
std::vector<uint64_t> lircd_gaps(const lircd_protocol& p, uint64_t code, uint32_t press_number);

struct lirc_import_options {
  std::string remote;                // name of the remote; empty: the file's only remote
  int remote_index = -1;             // when 0 or more: the remote at this position, by number
  uint8_t remote_category = 2;       // 2 to 14
  std::vector<std::string> buttons;  // empty: every button in file order; else these, in order
};

struct lirc_import_result {
  std::string remote_name;
  uint8_t remote_category = 2;
  uint8_t sub_cate = 1;
  uint8_t key_code_count = 0;      // KEY_CODE_MAX of the category
  uint32_t unit_us = 1;            // microseconds per duration unit of the binary
  std::vector<lircd_button> keys;  // keys[k]: the button on key code k
  std::vector<std::string> frame;  // one line per frame item and per row column
  std::vector<std::string> notes;  // what is not carried over, one sentence each
  lircd_protocol protocol;
  cmd_layout desc;
  std::vector<uint8_t> bytes;  // the binary
};

// Converts a remote of `remotes` into a command-typed binary. Returns false with `error`, one
// sentence, when the remote cannot be chosen or its protocol, buttons or codes cannot be
// expressed exactly.
[[nodiscard]] bool lirc_import(const std::vector<lircd_remote>& remotes,
                               const lirc_import_options& options, lirc_import_result& result,
                               std::string& error);

// The remote card written beside the binary (formats/card.h): category and sub_cate, LIRC's
// carrier frequency and duty cycle, microseconds, the button names by key code and the notes,
// with the file, the remote, each button's LIRC code and the frame layout under "lirc".
remote_card lirc_card(const lirc_import_result& result, const std::string& conf_path);

}  // namespace cli
