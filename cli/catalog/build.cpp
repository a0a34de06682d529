// The tolvane tool: `catalog build`, from folders of source remotes to a catalogue.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "catalog/catalog.h"
#include "commands/options.h"
#include "commands/recognize.h"
#include "formats/card.h"
#include "formats/exports.h"
#include "formats/flipper_ir.h"
#include "learn/ac_learn.h"
#include "learn/cmd_learn.h"
#include "lirc/lirc_import.h"
#include "protocols/protocols.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

// The failure kinds of raw signals, which the learner gives.
constexpr const char* KIND_RAW_NO_LAYOUT = "a raw signal the learner keeps out";
// These strings are both the keys under which failures are counted and the words the reports
// print, so two kinds with the same text would be counted as one.
constexpr const char* KIND_RAW_UNREPRODUCED = "a raw signal its learned binary does not reproduce";

// The parts joined into one sentence, without temporaries between them.
std::string join(std::initializer_list<std::string_view> parts) {
  // The views may point into temporaries of the caller's expression. Those live until that
  // expression ends, and the text is copied here before it does, so nothing returned refers to
  // them.
  std::string s;
  for (const std::string_view p : parts) s += p;
  return s;
}

}  // namespace

// Groups the signals into buttons, lets learn_cmd turn them into binaries, then sorts its answer
// into binaries and refusals. Every sentence put into not_converted has its kind put into kinds at
// the same position; convert_flipper_text pairs the two by index, so a new refusal must push to
// both.
raw_conversion convert_raw_signals(const std::vector<catalog_raw_signal>& signals,
                                   uint8_t category) {
  raw_conversion r;
  // Signals of one name are presses of one button; the carrier is the one most signals give.
  learn_cmd_input in;
  in.category = category;
  std::map<std::string, size_t> by_name;
  std::map<uint32_t, size_t> carriers;
  for (const catalog_raw_signal& s : signals) {
    // emplace changes nothing when the name is already there, so 'at' gives the button's first
    // position either way and the buttons stay in the order of their first signal. Signals named
    // A, B, A give button 0 with two presses and button 1 with one.
    const auto [at, fresh] = by_name.emplace(s.name, in.buttons.size());
    if (fresh) in.buttons.push_back({s.name, {}});
    in.buttons[at->second].presses.push_back(s.durations_us);
    // A frequency of 0 has no vote in the choice of the carrier.
    if (s.frequency_hz != 0) ++carriers[s.frequency_hz];
  }
  // The map runs from low to high frequencies and only a strictly greater count wins, so a tie
  // goes to the lowest: two signals at 36000 and two at 38000 give 36000. Without a vote,
  // carrier_hz keeps the value learn_cmd_input starts with.
  size_t most = 0;
  for (const auto& [hz, n] : carriers)
    if (n > most) {
      in.carrier_hz = hz;
      most = n;
    }
  const learn_cmd_result learned = learn_cmd(in);
  for (const learn_rejected& x : learned.rejected) {
    r.not_converted.push_back(join({"raw signal '", x.button, "' is kept out: ", x.reason}));
    r.kinds.emplace_back(KIND_RAW_NO_LAYOUT);
  }
  // The learner may give several binaries for one set of signals. The first is raw.bin and the
  // next raw-2.bin, so the number in the name is the position counted from 1.
  for (size_t i = 0; i < learned.binaries.size(); ++i) {
    const learned_binary& lb = learned.binaries[i];
    catalog_binary bin;
    bin.file = i == 0 ? "raw.bin" : "raw-" + std::to_string(i + 1) + ".bin";
    bin.protocol = "learned";
    bin.bytes = lb.bytes;
    try {
      bin.card = card_from_json(lb.card, bin.file);
    } catch (const failure& f) {  // a card the learner wrote that its reader refuses
      // Without a card the binary cannot be opened or listed, so each of its buttons is reported
      // and the whole binary is passed over. The other binaries still go on.
      for (const std::string& name : lb.buttons) {
        r.not_converted.push_back(join({"raw signal '", name, "' is kept out: ", f.message}));
        r.kinds.emplace_back(KIND_RAW_NO_LAYOUT);
      }
      continue;
    }
    bin.card.notes.push_back("Learned from raw signals: " + lb.layout + ".");
    // The position k is the key code, and it also indexes reproduced, presses and captures.
    // Leaving a button out therefore never renumbers the rest: if key 1 of three is dropped, the
    // others stay 0 and 2, as in the binary's bytes.
    for (size_t k = 0; k < lb.buttons.size(); ++k) {
      // A button the binary does not send back and recognise is left out of the catalogue.
      if (!lb.reproduced[k]) {
        bin.card.keys.erase(uint8_t(k));
        continue;
      }
      bin.buttons.emplace_back(lb.buttons[k], uint8_t(k));
      // Counted in presses, not buttons, to match the total of raw signals: a button recorded
      // three times adds 3.
      r.converted += lb.presses[k];
      for (const std::vector<uint32_t>& recording : lb.captures[k])
        bin.recordings.emplace_back(uint8_t(k), recording);
    }
    for (const std::string& u : lb.unverified) {
      // An entry reads "NAME: reason". It is split at the first ": ", two characters long, hence
      // the + 2, and the name goes between the quotes of the new sentence.
      r.not_converted.push_back(
          join({"raw signal '", u.substr(0, u.find(": ")),
                "' is not reproduced by its learned binary: ", u.substr(u.find(": ") + 2)}));
      r.kinds.emplace_back(KIND_RAW_UNREPRODUCED);
    }
    // A binary whose buttons were all left out is dropped, so it gets no file and no place in the
    // index.
    if (!bin.buttons.empty()) r.binaries.push_back(std::move(bin));
  }
  return r;
}

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Every remote goes into category 2, whose 24 key codes are the most a category has.
constexpr uint8_t CATALOG_CATEGORY = 2;

// The failure kinds a build counts, each with its first sentence.
constexpr const char* KIND_UNREADABLE = "a file that cannot be read";
constexpr const char* KIND_NOT_IR = "a .ir file that is not an IR signals file";
constexpr const char* KIND_NO_SIGNAL = "a .ir file without a signal";
constexpr const char* KIND_NOT_HEX = "an address or command that is not 4 bytes in hex";
constexpr const char* KIND_NO_PROTOCOL = "a parsed signal without a protocol";
constexpr const char* KIND_UNKNOWN_PROTOCOL = "a parsed signal of an unknown protocol";
constexpr const char* KIND_TOO_WIDE = "a value wider than its protocol";
constexpr const char* KIND_NO_TYPE = "a signal that is neither raw nor parsed";
constexpr const char* KIND_RAW_DATA = "a raw signal whose data is not whole numbers";
// The number is spelled out here, while the check uses FLIPPER_RAW_MAX_DURATIONS, so a change to
// one needs a change to the other.
constexpr const char* KIND_RAW_LONG = "a raw signal of more than 1024 durations";
constexpr const char* KIND_RAW_FREQUENCY = "a raw signal whose frequency is out of range";
constexpr const char* KIND_WRITER = "a binary the writer refuses";
constexpr const char* KIND_UNOPENED = "a binary the library refuses";
constexpr const char* KIND_LIRC_FILE = "a LIRC file that is not a lircd.conf";
// Only the start of a key: convert_lirc adds the reason from lirc_reason, so that each reason is
// counted by itself.
constexpr const char* KIND_LIRC_REFUSED = "a LIRC remote the converter refuses";
constexpr const char* KIND_NOT_SMARTIR = "a .json file that is not a SmartIR climate file";
constexpr const char* KIND_AC_UNLEARNED = "a SmartIR file the air-conditioner learner cannot learn";
constexpr const char* KIND_AC_CODES = "SmartIR codes the learned binary does not send as learned";

// Adds n to a kind and keeps the example of its first occurrence only. The map makes the entry on
// first use, and a count of 0 is what marks it as new.
void count(catalog_report& r, const std::string& kind, const std::string& example, size_t n = 1) {
  catalog_failure& f = r.failures[kind];
  if (f.count == 0) f.example = example;
  f.count += n;
}

// A folder or file name as it goes into the catalogue: letters, digits, '.', '-' and '_'.
std::string clean_name(const std::string& s) {
  // Works byte by byte, and a path separator becomes '_', so the result is always a single path
  // component. Different names can end up equal ("A B" and "A_B"), which is why build_catalog
  // makes its folders unique afterwards.
  std::string out;
  for (const char ch : s) {
    // The character functions are undefined for negative values, which a plain char can have for
    // bytes above 127.
    const auto c = static_cast<unsigned char>(ch);
    out += (std::isalnum(c) != 0 || ch == '.' || ch == '-' || ch == '_') ? ch : '_';
  }
  // An empty name would vanish from the path, and "." or ".." would point to the folder itself or
  // its parent.
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

// Brand, model and device kind from a source file's folders: KIND/BRAND/.../MODEL.ir, or for
// Flipper-IRDB's converted files _Converted_/ORIGIN/LETTER/BRAND/KIND.../MODEL.ir.
struct source_names {
  std::string brand, model, kind;
};
// Takes a path relative to the source's root and reads the names from the number and place of its
// folders. A part the path does not offer stays empty; remote_json later writes an empty kind as
// "unknown".
source_names names_from_path(const fs::path& relative) {
  std::vector<std::string> parts;
  for (const fs::path& p : relative.parent_path()) parts.push_back(p.string());
  source_names n;
  n.model = relative.stem().string();
  // stem() removes only the last extension, so "X.lircd.conf" arrives as "X.lircd" and becomes "X"
  // here. A name that is nothing but ".lircd" is kept, since the model would be empty otherwise.
  if (n.model.size() > 6 && n.model.compare(n.model.size() - 6, 6, ".lircd") == 0)
    n.model.resize(n.model.size() - 6);
  if (!parts.empty() && parts[0] == "_Converted_") {
    if (parts.size() >= 4) n.brand = parts[3];
    // All folders below the brand form the kind, joined by '/':
    // _Converted_/ORIGIN/S/BRAND/TVs/Old/X.ir gives "TVs/Old".
    for (size_t i = 4; i < parts.size(); ++i) n.kind += (n.kind.empty() ? "" : "/") + parts[i];
  } else if (parts.size() >= 2) {
    n.kind = parts[0];
    n.brand = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) n.model = parts[i] + "/" + n.model;
  } else if (parts.size() == 1) {
    n.brand = parts[0];  // a LIRC folder: BRAND/MODEL.lircd.conf
  }
  return n;
}

// The licence a source declares: its LICENSE file, or Debian's copyright for LIRC's remotes.
std::string licence_of(const fs::path& root) {
  // The first of these names that exists decides, and later ones are not looked at. If its text is
  // not recognised or cannot be read, the answer points to the file instead of naming a licence.
  for (const char* name : {"LICENSE", "LICENSE.md", "LICENCE", "COPYING"}) {
    std::error_code ec;
    if (!fs::is_regular_file(root / name, ec)) continue;
    try {
      const std::string t = read_text_file((root / name).string(), input_kind::capture);
      // A find result of 0 means the text starts with that phrase, while the other tests accept
      // their phrase anywhere.
      if (t.find("CC0") != std::string::npos || t.find("Creative Commons Legal Code") == 0)
        return "CC0-1.0";
      if (t.find("MIT License") != std::string::npos) return "MIT";
    } catch (const failure&) {
    }
    return "see " + (root / name).string();
  }
  if (root.string().find("/usr/share/lirc/") == 0) return "GPL-2.0+ (lirc-compat-remotes)";
  return "unknown";
}

// One source remote being converted.
struct remote_work {
  // One entry becomes one folder with its remote.json. A converter fills in binaries and
  // not_converted; an entry left without binaries is only counted by build_catalog and nothing is
  // written for it.
  std::string folder;  // under the catalogue
  std::string source;  // the file it comes from
  std::string licence;
  source_names names;
  std::vector<catalog_binary> binaries;
  std::vector<std::string> not_converted;
};

// A parsed signal's group: one protocol at one address, its distinct commands in file order.
struct parsed_group {
  // commands holds each value once and decides the key codes, while buttons holds one pair for
  // every signal. Two names for the same command thus share a key code and both stay listed.
  std::string protocol;
  uint32_t address = 0;
  std::vector<uint32_t> commands;
  std::vector<std::pair<std::string, uint32_t>> buttons;  // name, command
};

std::string hex_text(uint32_t v) {
  // The longest text is "0x" with 8 digits and the end mark, 11 characters, so 16 are enough.
  char s[16];
  (void)std::snprintf(s, sizeof s, "0x%X", unsigned(v));
  return s;
}

// Parts count from 0 in the code and from 1 in the name, and the first carries no number: address
// 4 of a protocol P gives P-0x4.bin, then P-0x4-2.bin.
std::string binary_name(const std::string& protocol, uint32_t address, size_t part) {
  return clean_name(protocol + "-" + hex_text(address) +
                    (part == 0 ? "" : "-" + std::to_string(part + 1))) +
         ".bin";
}

}  // namespace

// Converts in two passes: the first checks every signal and sorts it into a parsed group or the
// raw list, the second makes binaries from the groups and then from the raw signals. A refused
// signal is counted and noted, and the others go on. A text that is no signals file, or holds no
// signal, returns early and is not among ir_files.
void convert_flipper_text(const std::string& text, const std::string& where, catalog_report& r,
                          std::vector<catalog_binary>& binaries,
                          std::vector<std::string>& not_converted) {
  const flipper_ir_blocks file = read_flipper_ir_blocks(text);
  if (!file.ok) {
    count(r, KIND_NOT_IR, where + ": " + file.error + ".");
    return;
  }
  if (file.blocks.empty()) {
    count(r, KIND_NO_SIGNAL, where + ": it holds no signal.");
    return;
  }
  std::vector<parsed_group> groups;
  std::vector<catalog_raw_signal> raw;
  // Two separate tallies, because the report has two measures: files whose parsed signals all
  // converted, and files where everything did. bad_other takes the refused signals that are not
  // parsed ones.
  size_t parsed = 0, parsed_bad = 0, bad_other = 0;
  for (const flipper_ir_block& b : file.blocks) {
    const std::string sig =
        join({where, ": line ", std::to_string(b.line), ": signal '", b.name, "'"});
    // Gives the report and the remote's own list the same sentence. Parsed signals are not tallied
    // here, since their branch adds to parsed_bad itself, and counting both would make one refusal
    // two.
    auto refuse = [&](const char* kind, const std::string& why) {
      count(r, kind, join({sig, " ", why, "."}));
      not_converted.push_back(join({sig, " ", why, "."}));
      if (b.type != "parsed") ++bad_other;
    };
    if (b.type == "parsed") {
      ++parsed;
      ++r.parsed_signals;
      // Both are optional values. The tests below run in order, so neither is dereferenced before
      // it is known to be there, and a signal is counted under its first failure only.
      const auto address = flipper_ir_value(b.address), command = flipper_ir_value(b.command);
      std::string error;
      if (b.protocol.empty()) {
        refuse(KIND_NO_PROTOCOL, "has no protocol");
      } else if (!address || !command) {
        refuse(KIND_NOT_HEX, std::string("has ") + (address ? "a command" : "an address") +
                                 " that is not 4 bytes in hex");
      } else if (!check_protocol_values(b.protocol, *address, *command, error)) {
        // A failed check means an unknown protocol or a value too wide, and looking the protocol
        // up again tells which. The error's full stop is cut because refuse adds one.
        refuse(
            find_protocol(b.protocol) == nullptr ? KIND_UNKNOWN_PROTOCOL : KIND_TOO_WIDE,
            "is refused: " +
                (error.empty() || error.back() != '.' ? error : error.substr(0, error.size() - 1)));
      } else {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const parsed_group& x) {
          return x.protocol == b.protocol && x.address == *address;
        });
        if (g == groups.end()) {
          // Adding to the vector may move its elements, which makes the old iterator invalid, so
          // it is taken anew from the end.
          groups.push_back({b.protocol, *address, {}, {}});
          g = groups.end() - 1;
        }
        if (std::find(g->commands.begin(), g->commands.end(), *command) == g->commands.end())
          g->commands.push_back(*command);
        g->buttons.emplace_back(b.name, *command);
        // Skips the count of bad signals below, which every refused parsed signal reaches.
        continue;
      }
      ++parsed_bad;
    } else if (b.type == "raw") {
      ++r.raw_signals;
      const auto data = b.has_data ? parse_duration_list(b.data) : std::nullopt;
      // Used when the signal gives no frequency at all; one that is given but malformed or out of
      // range is refused instead.
      uint32_t frequency = 38000;
      bool frequency_ok = true;
      if (!b.frequency.empty()) {
        // The list parser serves for a single number here, so a result with more or fewer than one
        // value is not a frequency.
        const auto f = parse_duration_list(b.frequency);
        frequency_ok = f && f->size() == 1 && (*f)[0] >= FLIPPER_CARRIER_MIN_HZ &&
                       (*f)[0] <= FLIPPER_CARRIER_MAX_HZ;
        if (frequency_ok) frequency = (*f)[0];
      }
      if (!data) {
        refuse(KIND_RAW_DATA, "has data that is not a list of whole numbers of microseconds");
      } else if (data->size() > FLIPPER_RAW_MAX_DURATIONS) {
        refuse(KIND_RAW_LONG, "holds " + std::to_string(data->size()) +
                                  " durations, and a Flipper Zero raw signal holds at most " +
                                  std::to_string(FLIPPER_RAW_MAX_DURATIONS));
      } else if (!frequency_ok) {
        refuse(KIND_RAW_FREQUENCY, "has the frequency '" + b.frequency + "', outside " +
                                       std::to_string(FLIPPER_CARRIER_MIN_HZ) + " to " +
                                       std::to_string(FLIPPER_CARRIER_MAX_HZ) + " Hz");
      } else {
        raw.push_back({b.name, *data, frequency});
      }
    } else {
      refuse(KIND_NO_TYPE, b.type.empty() ? "has no type" : "has the type '" + b.type + "'");
    }
  }
  const uint8_t key_codes = dec_key_code_max(CATALOG_CATEGORY);
  for (const parsed_group& g : groups) {
    // Splits a group into binaries of as many commands as the category has key codes. With 24 of
    // them, 50 commands give parts starting at 0, 24 and 48, holding 24, 24 and 2.
    for (size_t first = 0, part = 0; first < g.commands.size(); first += key_codes, ++part) {
      std::vector<protocol_key> keys;
      for (size_t i = first; i < g.commands.size() && keys.size() < key_codes; ++i) {
        // Key codes start again at 0 in each part, so command 25 of a group, at index 24, is key 0
        // of the second binary. The card shows the first name the file gives the command; the
        // other names are kept in bin.buttons.
        protocol_key k{uint8_t(i - first), g.commands[i], ""};
        for (const auto& [name, command] : g.buttons)
          if (command == g.commands[i]) {
            k.name = name;
            break;
          }
        // A card names each key code once: a name that two commands share gets a number.
        const std::string base = k.name;
        // Looks only at keys already placed in this part, since each part has its own card. Three
        // commands named "Power" become "Power", "Power #2" and "Power #3"; an empty name is left
        // empty.
        const auto taken = [&](const std::string& name) {
          return std::any_of(keys.begin(), keys.end(),
                             [&](const protocol_key& o) { return o.name == name; });
        };
        for (int n = 2; !base.empty() && taken(k.name); ++n)
          k.name = base + " #" + std::to_string(n);
        keys.push_back(k);
      }
      catalog_binary bin;
      bin.file = binary_name(g.protocol, g.address, part);
      bin.protocol = g.protocol;
      std::string error;
      if (!protocol_binary(g.protocol, g.address, keys, CATALOG_CATEGORY, bin.bytes, bin.card,
                           error)) {
        // The writer refuses the whole part, so the loss is counted in signals: every button whose
        // command is in it, including several names for one command. Adding it to parsed_bad keeps
        // the file from being counted as complete.
        size_t n = 0;
        for (const auto& [name, command] : g.buttons)
          for (const protocol_key& k : keys) n += command == k.command ? 1 : 0;
        count(r, KIND_WRITER,
              join({where, ": ", g.protocol, " at ", hex_text(g.address), ": ", error}), n);
        parsed_bad += n;
        continue;
      }
      // The commands of a part are distinct, so a signal matches at most one key here and the size
      // added below is a number of signals, comparable with parsed_signals.
      for (const auto& [name, command] : g.buttons)
        for (const protocol_key& k : keys)
          if (command == k.command) bin.buttons.emplace_back(name, k.key_code);
      r.parsed_converted += bin.buttons.size();
      binaries.push_back(std::move(bin));
    }
  }
  if (parsed > 0) {
    ++r.files_with_parsed;
    if (parsed_bad == 0) ++r.files_complete;
  }
  // Taken after the refusals of the first pass, so any growth past this point comes from the raw
  // learner. The earlier refusals are already covered by parsed_bad and bad_other.
  const size_t signals_before = not_converted.size();
  if (!raw.empty()) {
    raw_conversion c = convert_raw_signals(raw, CATALOG_CATEGORY);
    r.raw_converted += c.converted;
    for (catalog_binary& b : c.binaries) binaries.push_back(std::move(b));
    for (size_t i = 0; i < c.not_converted.size(); ++i) {
      const std::string sentence = join({where, ": ", c.not_converted[i], "."});
      // The kind belongs to the sentence at the same position; the general kind stands in if the
      // list of kinds is shorter.
      count(r, i < c.kinds.size() ? c.kinds[i] : KIND_RAW_NO_LAYOUT, sentence);
      not_converted.push_back(sentence);
    }
  }
  ++r.ir_files;
  // A whole file needs all three: no parsed signal lost, no raw signal lost in learning, and
  // nothing refused while sorting.
  if (parsed_bad == 0 && not_converted.size() == signals_before && bad_other == 0)
    ++r.ir_files_whole;
}

namespace {

// A source file's text; false, counted as unreadable with the reason, when it cannot be read.
bool read_source(const fs::path& path, catalog_report& r, std::string& text) {
  try {
    text = read_text_file(path.string(), input_kind::capture);
    return true;
  } catch (const failure& f) {
    count(r, KIND_UNREADABLE, f.message);
    return false;
  }
}

void convert_flipper(const fs::path& path, const fs::path& root, catalog_report& r,
                     remote_work& w) {
  std::string text;
  if (!read_source(path, r, text)) return;
  // Messages carry the path relative to the source's root, while the remote's source field keeps
  // the full one.
  convert_flipper_text(text, fs::relative(path, root).string(), r, w.binaries, w.not_converted);
}

// The kind of a converter's refusal: its sentence without the remote's name, up to the first
// detail, numbers as N ("it has no pulse and space timings (one and zero are 0 0): ..." -> "it
// has no pulse and space timings"; "one 0 833 has a zero duration: ..." -> "one N N has a zero
// duration").
std::string lirc_reason(const std::string& error) {
  // The result is part of a failure kind, so refusals that differ only in names or numbers must
  // come out equal to be counted together.
  std::string s = error;
  // The name prefix has to go first: its own colon would otherwise be the first detail mark found
  // below, and only the name would be left.
  if (s.compare(0, 7, "remote ") == 0) {
    const size_t colon = s.find(": ");
    if (colon != std::string::npos) s = s.substr(colon + 2);
  }
  const size_t cut = s.find_first_of(":(;,'");
  if (cut != std::string::npos) s.resize(cut);
  std::string
      out;  // numbers as N: "one 0 833 has a zero duration" -> "one N N has a zero duration"
  for (const char ch : s) {
    const bool digit = ch >= '0' && ch <= '9';
    if (!digit) {
      // A digit right after an N adds nothing, so 0 and 833 both become a single N, while the
      // space between two numbers keeps them apart.
      out += ch;
    } else if (out.empty() || out.back() != 'N') {
      out += 'N';
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

// The remotes of a LIRC file, each converted whole, in binaries of up to the category's key
// codes.
std::vector<remote_work> convert_lirc(const fs::path& path, const fs::path& root, catalog_report& r,
                                      const remote_work& base) {
  // Each remote starts as a copy of base, which brings the folder, source and licence, and is
  // returned even when it was refused, so that the caller can count it among the remotes without a
  // binary.
  std::vector<remote_work> out;
  std::string text;
  try {
    // Read as a lircd_conf input and not through read_source, which reads its files as captures.
    text = read_text_file(path.string(), input_kind::lircd_conf);
  } catch (const failure& f) {
    count(r, KIND_UNREADABLE, f.message);
    return out;
  }
  const std::string where = fs::relative(path, root).string();
  std::vector<lircd_remote> remotes;
  std::string error;
  if (!parse_lircd_conf(text, remotes, error) || remotes.empty()) {
    count(r, KIND_LIRC_FILE,
          where + ": " + (remotes.empty() && error.empty() ? "it holds no remote" : error) + ".");
    return out;
  }
  const uint8_t key_codes = dec_key_code_max(CATALOG_CATEGORY);
  for (size_t i = 0; i < remotes.size(); ++i) {
    ++r.lirc_remotes;
    remote_work w = base;
    // Several remotes in one file would otherwise write to the same folder, so each gets a
    // subfolder; a lone remote uses the file's own.
    if (remotes.size() > 1) w.folder += "/" + clean_name(remotes[i].name);
    w.names.model = remotes[i].name;
    std::vector<std::string> names;
    // Repeated names are listed once, before the split, so that no name takes two places or falls
    // into two parts.
    for (const lircd_button& b : remotes[i].buttons)
      if (std::find(names.begin(), names.end(), b.name) == names.end()) names.push_back(b.name);
    bool whole = true;
    // The second condition gives a remote without buttons one pass, with an empty list, so that
    // the converter's answer to it is recorded as well.
    for (size_t first = 0, part = 0; first < names.size() || first == 0;
         first += key_codes, ++part) {
      lirc_import_options o;
      o.remote_index = int(i);
      o.remote_category = CATALOG_CATEGORY;
      // The end is capped for the last part: 50 names give the ranges 0 to 24, 24 to 48 and 48 to
      // 50.
      o.buttons.assign(names.begin() + std::ptrdiff_t(first),
                       names.begin() + std::ptrdiff_t(std::min(names.size(), first + key_codes)));
      lirc_import_result result;
      if (!lirc_import(remotes, o, result, error)) {
        count(r, join({KIND_LIRC_REFUSED, ": ", lirc_reason(error)}), join({where, ": ", error}));
        w.not_converted.push_back(join({where, ": ", error}));
        // The first refused part ends the remote. Parts made before it stay in w and are still
        // written, but the remote is not counted as converted.
        whole = false;
        break;
      }
      catalog_binary bin;
      bin.file = clean_name("lirc" + (part == 0 ? std::string() : "-" + std::to_string(part + 1))) +
                 ".bin";
      bin.protocol = "lirc";
      bin.bytes = result.bytes;
      bin.card = lirc_card(result, path.string());
      // The position in result.keys is the key code.
      for (size_t k = 0; k < result.keys.size(); ++k)
        bin.buttons.emplace_back(result.keys[k].name, uint8_t(k));
      w.binaries.push_back(std::move(bin));
      if (names.empty()) break;
    }
    if (whole) ++r.lirc_converted;
    out.push_back(std::move(w));
  }
  return out;
}

// A SmartIR climate file learned into one air-conditioner binary (the air-conditioner learner,
// cli/learn/ac_learn.h): brand and model from the file, the key functions as its buttons, and the
// codes the binary sends as they were learned kept for the index.
void convert_smartir(const fs::path& path, const fs::path& root, catalog_report& r,
                     remote_work& w) {
  // Counts a file in ac_files once its table has been read, and in ac_learned once a binary
  // exists. Codes that are not sent as learned do not stop it: the binary is kept and the loss is
  // noted.
  std::string text;
  if (!read_source(path, r, text)) return;
  const std::string where = fs::relative(path, root).string();
  ac_table table;
  std::string error;
  if (!read_smartir_table(text, where, table, error)) {
    count(r, KIND_NOT_SMARTIR, error + ".");
    return;
  }
  ++r.ac_files;
  // Codes the table reader could not take count in the total too, so the share in the report is of
  // the whole file.
  r.ac_codes += table.codes.size() + table.not_read.size();
  // The folder is the device kind ("climate"); brand and model are the file's.
  w.names.kind = path.parent_path().filename().string();
  // The names from the path stand as long as the file gives none.
  if (!table.manufacturer.empty()) w.names.brand = table.manufacturer;
  if (!table.models.empty()) {
    w.names.model.clear();
    for (const std::string& m : table.models)
      w.names.model += (w.names.model.empty() ? "" : ", ") + m;
  }
  const ac_learned l = learn_ac(table, text.size());
  if (!l.learned) {
    count(r, KIND_AC_UNLEARNED, l.error + ".");
    w.not_converted.push_back(l.error + ".");
    return;
  }
  ++r.ac_learned;
  catalog_binary bin;
  bin.file = "ac.bin";
  bin.protocol = "air conditioner";
  bin.bytes = l.binary;
  bin.card = l.card;
  // It must hold a value all the same: index_binary refuses a card without one, and remote_json
  // reads it unchecked.
  bin.card.sub_cate = 1;  // not used by air-conditioner binaries
  for (const auto& [name, key] :
       std::initializer_list<std::pair<const char*, uint8_t>>{{"power", AC_KEY_POWER},
                                                              {"mode", AC_KEY_MODE},
                                                              {"temp_up", AC_KEY_TEMP_UP},
                                                              {"temp_down", AC_KEY_TEMP_DOWN},
                                                              {"fan", AC_KEY_WIND_SPEED},
                                                              {"swing", AC_KEY_SWING},
                                                              {"wind_fix", AC_KEY_WIND_FIX}})
    bin.buttons.emplace_back(name, key);
  // Holds the key paths whose codes come out different, so that only the others enter the index.
  // The presence test below matters because the report is const here, and reading an absent key of
  // a const JSON object is undefined.
  std::set<std::string> missed;
  size_t missed_codes = 0;
  if (l.report.contains("not_reproduced"))
    for (const auto& m : l.report["not_reproduced"]) {
      for (const auto& p : m["key_paths"]) missed.insert(p.get<std::string>());
      missed_codes += m["key_paths"].size();
    }
  for (const ac_table_code& c : table.codes)
    if (missed.count(c.path) == 0) bin.states.emplace_back(c.path, c.durations_us);
  r.ac_codes_reproduced += bin.states.size();
  // With 100 codes read, 3 of them missed and 2 more not readable, the sentence says "5 of 102".
  if (missed_codes + table.not_read.size() > 0) {
    const std::string sentence =
        join({where, ": ", std::to_string(missed_codes + table.not_read.size()), " of ",
              std::to_string(table.codes.size() + table.not_read.size()),
              " codes are not sent as learned and are not indexed."});
    count(r, KIND_AC_CODES, sentence, missed_codes + table.not_read.size());
    w.not_converted.push_back(sentence);
  }
  w.binaries.push_back(std::move(bin));
}

// LIRC's files: lircd.conf, lircd.conf.NAME, NAME.lircd.conf, NAME.conf.
bool is_lirc_name(const std::string& name) {
  // Any name containing lircd.conf counts; otherwise something must stand before the ending, so a
  // file called just ".conf" is not taken.
  return name.find("lircd.conf") != std::string::npos ||
         (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0);
}

// The frames of every key press of a binary, into the index: each key decoded twice in a row, so
// that a toggle bit is seen in both states.
// False when the library refuses the binary.
bool index_binary(const catalog_binary& b, uint32_t binary_number, catalog_index& index,
                  std::map<std::string, uint32_t>& name_numbers) {
  // The checks run in this order because the later ones depend on them: category and sub_cate are
  // dereferenced for the open call, and its length is 16 bits wide, so a larger binary would be
  // cut. Nothing is added to the index before the open succeeds.
  context c(false);
  if (!b.card.category || !b.card.sub_cate || b.bytes.size() > 0xFFFF ||
      tolvane_open_binary(c.ctx, *b.card.category, *b.card.sub_cate, b.bytes.data(),
                          uint16_t(b.bytes.size())) != 0)
    return false;
  if (*b.card.category == REMOTE_CATEGORY_AC) {
    // An air conditioner's frames are states: each learned code it sends, by its key path.
    for (const auto& [path, durations] : b.states) {
      // The number offered is the position the name is about to take in index.names. A known name
      // keeps its old number, so each name is stored once for the whole catalogue; map and list
      // must grow together.
      const auto [it, fresh] = name_numbers.insert({path, uint32_t(index.names.size())});
      if (fresh) index.names.push_back(path);
      for (const uint64_t h : press_hashes(durations))
        index.entries.push_back({h, binary_number, AC_KEY_POWER, it->second});
    }
    return true;
  }
  // The decoder's times are in the card's unit and the hashes are made from microseconds. With a
  // unit of 26.3, a time of 20 becomes 526; without a unit the times are taken as they are.
  const double unit = b.card.unit_us.value_or(1.0);
  std::vector<uint16_t> out(IR_TIME_CAPACITY);
  std::set<uint8_t> done;
  for (const auto& [name, key] : b.buttons) {
    // A key code with several names is indexed once, under the first. The other names are still
    // found in the remote's JSON entry.
    if (!done.insert(key).second) continue;
    const auto [it, fresh] = name_numbers.insert({name, uint32_t(index.names.size())});
    if (fresh) index.names.push_back(name);
    std::vector<uint64_t> hashes;
    // Both presses go through the same context, which carries the toggle from one to the next. A
    // key without a toggle gives the same hashes twice, and the search below keeps one of each.
    for (int press = 0; press < 2; ++press) {
      const uint16_t n = tolvane_decode(c.ctx, key, out.data(), nullptr);
      std::vector<uint32_t> us;
      us.reserve(n);
      for (uint16_t i = 0; i < n; ++i) us.push_back(uint32_t(std::lround(double(out[i]) * unit)));
      for (const uint64_t h : press_hashes(us))
        if (std::find(hashes.begin(), hashes.end(), h) == hashes.end()) hashes.push_back(h);
    }
    // A learned binary's recordings of the key, hashed as they were recorded.
    for (const auto& [recorded_key, recording] : b.recordings)
      if (recorded_key == key)
        for (const uint64_t h : press_hashes(recording))
          if (std::find(hashes.begin(), hashes.end(), h) == hashes.end()) hashes.push_back(h);
    // By now the hashes are distinct for this key, so no entry is repeated for the same binary and
    // key.
    for (const uint64_t h : hashes) index.entries.push_back({h, binary_number, key, it->second});
  }
  return true;
}

// The same object is written as remote.json and put into the catalogue's listing. Every binary's
// card must have its category and sub_cate set, because both are dereferenced without a test.
json remote_json(const remote_work& w) {
  json j;
  j["folder"] = w.folder;
  j["brand"] = w.names.brand;
  j["model"] = w.names.model;
  j["kind"] = w.names.kind.empty() ? "unknown" : w.names.kind;
  j["source"] = w.source;
  j["licence"] = w.licence;
  json bins = json::array();
  json buttons = json::array();
  for (const catalog_binary& b : w.binaries) {
    bins.push_back({{"file", b.file},
                    {"protocol", b.protocol},
                    {"category", *b.card.category},
                    {"sub_cate", *b.card.sub_cate}});
    for (const auto& [name, key] : b.buttons) {
      // A name that normalises to nothing is written as null, so a reader can tell it from a real
      // normalised name.
      const std::string n = normalise_button(name);
      buttons.push_back({{"name", name},
                         {"normalised", n.empty() ? json(nullptr) : json(n)},
                         {"binary", b.file},
                         {"key_code", key}});
    }
  }
  j["binaries"] = bins;
  j["buttons"] = buttons;
  if (!w.not_converted.empty()) j["not_converted"] = w.not_converted;
  return j;
}

// Writes one remote's folder: its binaries with their cards, and remote.json.
void write_remote(const fs::path& out, remote_work& w, const json& entry) {
  const fs::path dir = out / w.folder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail((out / w.folder).string() + ": cannot be made (" + ec.message() + ")");
  // Changes the cards in w: brand and model are replaced and a note is appended, so a second call
  // for the same remote would repeat the note.
  for (catalog_binary& b : w.binaries) {
    b.card.brand = w.names.brand;
    b.card.model = w.names.model;
    b.card.notes.push_back(join({"Device kind ", w.names.kind.empty() ? "unknown" : w.names.kind,
                                 "; from ", w.source, " (", w.licence, ")."}));
    write_file((dir / b.file).string(), std::string(b.bytes.begin(), b.bytes.end()));
    write_file(card_path_for((dir / b.file).string()), card_json(b.card));
  }
  write_file((dir / "remote.json").string(), entry.dump(2) + "\n");
}

}  // namespace

// Checks the folders, then converts one file at a time in sorted order, writing each remote and
// indexing its binaries at once. The index, listing and report cover all sources and are written
// at the end, so a failure on the way leaves remote folders without an index.
catalog_report build_catalog(const std::vector<std::string>& sources, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  // All sources are checked before the output folder is made, so a mistyped one leaves nothing
  // behind.
  for (const std::string& s : sources) {
    std::error_code ec;
    if (!fs::is_directory(s, ec)) fail(s + ": not a folder of remotes");
  }
  {
    std::error_code ec;
    if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec)))
      fail(out + ": exists and is not an empty folder; give a new or empty one for the catalogue");
    fs::create_directories(out, ec);
    if (ec) fail(out + ": cannot be made (" + ec.message() + ")");
  }
  // Resolved after the folder has been made, and in the same way as each source root, so that the
  // comparison during the walk is between paths of one form.
  const fs::path out_path = fs::weakly_canonical(fs::path(out));
  catalog_report r;
  catalog_index index;
  // Shared by all binaries of the build; see index_binary, which keeps it in step with
  // index.names.
  std::map<std::string, uint32_t> name_numbers;
  json listing = json::array();
  std::set<std::string> folders;
  for (const std::string& s : sources) {
    const fs::path root = fs::weakly_canonical(fs::path(s));
    const std::string licence = licence_of(root);
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      // A catalogue written inside its own source is not read back.
      if (it->is_directory() && p == out_path) {
        // Only tells the iterator not to enter this folder; the walk goes on with the next entry.
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      if (p.extension() == ".ir" || p.extension() == ".json" || is_lirc_name(p.filename().string()))
        files.push_back(p);
    }
    // The file system gives entries in no set order. Sorting makes the numbered folder names and
    // the index numbers the same for the same sources.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      ++r.files;
      const fs::path relative = fs::relative(p, root);
      remote_work w;
      w.source = p.string();
      w.licence = licence;
      w.names = names_from_path(relative);
      std::string folder = clean_name(root.filename().string());
      for (const fs::path& part : relative.parent_path()) folder += "/" + clean_name(part.string());
      // A LIRC file is named by its whole name (lircd.conf.avermedia), a .ir file by its stem.
      const bool by_stem = p.extension() == ".ir" || p.extension() == ".json";
      folder += "/" + clean_name(by_stem ? relative.stem().string() : relative.filename().string());
      std::string unique = folder;
      // The set spans all sources. TV.ir and TV.json in one folder both ask for ".../TV", and
      // sorting puts TV.ir first, so the second becomes ".../TV-2".
      for (int n = 2; folders.count(unique) != 0; ++n) unique = folder + "-" + std::to_string(n);
      folders.insert(unique);
      w.folder = unique;
      std::vector<remote_work> works;
      if (p.extension() == ".ir") {
        convert_flipper(p, root, r, w);
        works.push_back(std::move(w));
      } else if (p.extension() == ".json") {
        convert_smartir(p, root, r, w);
        works.push_back(std::move(w));
      } else {
        works = convert_lirc(p, root, r, w);
      }
      for (remote_work& rw : works) {
        // Nothing is written or numbered for such a remote, but its failures are already in the
        // report.
        if (rw.binaries.empty()) {
          ++r.remotes_without;
          continue;
        }
        const json entry = remote_json(rw);
        write_remote(out, rw, entry);
        listing.push_back(entry);
        // Numbers are positions in the index's lists, so each is taken just before its entry is
        // pushed. The binaries refer to their remote by it, and the index entries to their binary.
        const uint32_t remote_number = uint32_t(index.remotes.size());
        index.remotes.push_back(rw.folder);
        for (const catalog_binary& b : rw.binaries) {
          const uint32_t number = uint32_t(index.binaries.size());
          // Pushed before the library is asked, so a refused binary keeps its number, its files
          // and its place in the listing, and only has no entries to be found by.
          index.binaries.push_back({remote_number, b.file, *b.card.category, *b.card.sub_cate});
          if (!index_binary(b, number, index, name_numbers))
            count(r, KIND_UNOPENED, join({rw.folder, "/", b.file, ": the library refuses it."}));
          ++r.binaries;
        }
        ++r.remotes;
      }
    }
  }
  const std::vector<uint8_t> index_bytes = write_catalog_index(index);
  r.index_entries = index.entries.size();
  json doc;
  doc["format"] = "tolvane catalogue";
  doc["version"] = CATALOG_INDEX_VERSION;
  doc["remotes"] = listing;
  write_file((fs::path(out) / "index.json").string(), doc.dump(1) + "\n");
  write_file((fs::path(out) / "index.bin").string(),
             std::string(index_bytes.begin(), index_bytes.end()));
  // Measured before the report is written, because the report contains the figure; the time to
  // write report.json is therefore not in it.
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  write_file((fs::path(out) / "report.json").string(), catalog_report_json(r));
  return r;
}

std::string catalog_report_json(const catalog_report& r) {
  json j;
  j["files"] = r.files;
  j["remotes"] = r.remotes;
  j["remotes_without_binary"] = r.remotes_without;
  j["binaries"] = r.binaries;
  j["parsed_signals"] = {{"total", r.parsed_signals}, {"converted", r.parsed_converted}};
  j["raw_signals"] = {{"total", r.raw_signals}, {"converted", r.raw_converted}};
  j["lirc_remotes"] = {{"total", r.lirc_remotes}, {"converted", r.lirc_converted}};
  // Looks at parsed signals only, while ir_files below asks that every signal of the file
  // converted. A file with good parsed signals and one refused raw signal counts here but not
  // there.
  j["ir_files_with_parsed_signals"] = {{"total", r.files_with_parsed},
                                       {"every_parsed_signal_converted", r.files_complete}};
  j["ir_files"] = {{"total", r.ir_files}, {"every_signal_converted", r.ir_files_whole}};
  j["smartir_files"] = {{"total", r.ac_files},
                        {"learned", r.ac_learned},
                        {"codes", r.ac_codes},
                        {"codes_sent_as_learned", r.ac_codes_reproduced}};
  j["index_entries"] = r.index_entries;
  j["seconds"] = r.seconds;
  json f = json::array();
  for (const auto& [kind, v] : r.failures)
    f.push_back({{"kind", kind}, {"count", v.count}, {"example", v.example}});
  j["failures"] = f;
  return j.dump(2) + "\n";
}

std::string catalog_report_text(const catalog_report& r) {
  // Gives the percentage as text, 1 of 3 as " (33.33 %)", and nothing for a total of 0, which
  // would be a division by zero.
  auto share = [](size_t a, size_t b) {
    if (b == 0) return std::string();
    char s[32];
    (void)std::snprintf(s, sizeof s, " (%.2f %%)", 100.0 * double(a) / double(b));
    return std::string(s);
  };
  std::string s = std::to_string(r.files) + " files read: " + std::to_string(r.remotes) +
                  " remotes in " + std::to_string(r.binaries) + " binaries, " +
                  std::to_string(r.remotes_without) + " remotes with nothing converted\n";
  s += "parsed signals: " + std::to_string(r.parsed_converted) + " of " +
       std::to_string(r.parsed_signals) + " converted" +
       share(r.parsed_converted, r.parsed_signals) + "\n";
  s += "raw signals: " + std::to_string(r.raw_converted) + " of " + std::to_string(r.raw_signals) +
       " converted" + share(r.raw_converted, r.raw_signals) + "\n";
  // This line and the ones for LIRC and SmartIR appear only if the build met such files; the lines
  // for parsed and raw signals are always there.
  if (r.ir_files != 0)
    s += ".ir files with every signal converted: " + std::to_string(r.ir_files_whole) + " of " +
         std::to_string(r.ir_files) + share(r.ir_files_whole, r.ir_files) + "\n";
  if (r.lirc_remotes != 0)
    s += "LIRC remotes: " + std::to_string(r.lirc_converted) + " of " +
         std::to_string(r.lirc_remotes) + " converted\n";
  if (r.ac_files != 0)
    s += "SmartIR climate files: " + std::to_string(r.ac_learned) + " of " +
         std::to_string(r.ac_files) + " learned; " + std::to_string(r.ac_codes_reproduced) +
         " of " + std::to_string(r.ac_codes) + " codes sent as learned\n";
  for (const auto& [kind, f] : r.failures)
    s += "  " + std::to_string(f.count) + " × " + kind + "; the first: " + f.example + "\n";
  return s;
}

}  // namespace cli
