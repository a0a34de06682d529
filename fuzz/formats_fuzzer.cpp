// libFuzzer harness: the input is text given to every reader of the output formats (raw, JSON,
// Pronto hex, Broadlink base64, LIRC raw codes), to every capture reader (those formats, mode2,
// Flipper .ir, SmartIR, Home Assistant's Broadlink store, learned Broadlink packets) by name and
// by detection, as `tolvane recognize --capture` reaches them, and to the reader of remote
// cards. Each reader either refuses it or returns what the text holds; what the raw, JSON,
// base64 and card readers accept must survive being written again and read back; a capture
// reader gives signals that hold durations, or one sentence; a refused capture file is one line
// naming the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/broadlink_learned.h"
#include "formats/captures.h"
#include "formats/card.h"
#include "formats/formats.h"
#include "support/failure.h"
#include "tool_fuzz.h"

namespace {

void raw(const std::string& text) {
  const auto d = cli::decode_raw(text);
  if (!d) return;
  if (cli::decode_raw(cli::encode_raw(*d)) != d) fuzz::broken("raw durations written and read");
}

void json(const std::string& text) {
  const auto presses = cli::decode_json(text);
  if (!presses) return;
  std::vector<cli::press> again;
  for (const std::vector<uint16_t>& d : *presses) {
    cli::press p;
    p.durations = d;
    again.push_back(p);
  }
  if (again.empty()) return;  // an empty array: no press to write
  const auto back = cli::decode_json(cli::encode_json(again));
  if (back != presses) fuzz::broken("JSON presses written and read");
}

void base64(const std::string& text) {
  const auto bytes = cli::base64_decode(text);
  if (!bytes) return;
  if (cli::base64_decode(cli::base64_encode(*bytes)) != bytes)
    fuzz::broken("base64 written and read");
}

void pronto(const std::string& text) {
  const auto code = cli::decode_pronto(text);
  if (code && (code->once.size() % 2 != 0 || code->repeat.size() % 2 != 0))
    fuzz::broken("a Pronto sequence of half a burst pair");
}

void broadlink(const std::string& text) {
  const auto packet = cli::decode_broadlink(text);
  if (packet && packet->size < 6) fuzz::broken("a Broadlink packet without its header");
}

// A remote card, as read beside every binary: refused with one line or read, and what is read
// must read back the same once written.
void card(const std::string& text) {
  cli::remote_card c;
  try {
    c = cli::parse_card(text, "card");
  } catch (const cli::failure& f) {
    if (f.message.empty() || f.message.find('\n') != std::string::npos)
      fuzz::broken("a card refused without one line");
    return;
  }
  if (cli::card_json(cli::parse_card(cli::card_json(c), "card")) != cli::card_json(c))
    fuzz::broken("a card written and read");
}

void lirc(const std::string& text) {
  const auto remote = cli::decode_lirc(text);
  if (!remote) return;
  for (const cli::lirc_code& c : remote->codes)
    if (c.durations_us.size() % 2 != 1) fuzz::broken("a LIRC raw code ending in a space");
}

bool one_line(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

// Every capture reader by its name, then the detection over all of them.
void captures(const std::string& text) {
  for (const std::string& format : cli::CAPTURE_FORMATS) {
    const cli::capture_read r = cli::read_capture_as(text, format);
    if (!r.ok) {
      if (!one_line(r.error)) fuzz::broken("a capture refused without one sentence");
      continue;
    }
    if (r.signals.empty()) fuzz::broken("a capture read without a signal");
    for (const cli::capture_signal& s : r.signals)
      if (s.durations_us.empty()) fuzz::broken("a captured signal without durations");
    for (const std::string& n : r.not_read)
      if (!one_line(n)) fuzz::broken("a signal left out without one sentence");
  }
  try {
    const cli::capture_file f = cli::read_capture_file(text, "", "capture");
    if (f.signals.empty()) fuzz::broken("a capture file read without a signal");
  } catch (const cli::failure& f) {
    if (!one_line(f.message) || f.message.rfind("capture: ", 0) != 0)
      fuzz::broken("a capture file refused without one line naming it");
  }
  const cli::learned_code c = cli::read_learned_broadlink(text);
  if (c.ok == c.durations_us.empty() || c.ok == !c.error.empty())
    fuzz::broken("a learned Broadlink code both read and refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    raw(text);
    json(text);
    base64(text);
    pronto(text);
    broadlink(text);
    lirc(text);
    captures(text);
    card(text);
  } catch (const cli::failure& f) {
    if (f.message.empty()) fuzz::broken("a failure without a message");
  }
  return 0;
}
