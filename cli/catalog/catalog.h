// The tolvane tool: a catalogue of remotes built from collections of remote definitions (folders
// of Flipper Zero .ir files, LIRC remote folders), searched by brand, model, kind and button, and
// asked which remote and button send one captured press (docs/catalog.md).
//
// A catalogue is a folder: one folder per source remote with its binaries, a card beside each and
// a remote.json naming every button; index.json, the list of remotes that search reads;
// index.bin, the frames of every press hashed, which identify reads; report.json, what the build
// converted and what it did not.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/card.h"

namespace cli {

// ---- Button names ----------------------------------------------------------------------------

// The vocabulary button names are normalised to, in the order of docs/catalog.md.
const std::vector<std::string_view>& button_vocabulary();

// A source's button name in the vocabulary ("Vol_up", "VOLUME+", "KEY_VOLUMEUP" -> "vol_up"),
// or empty when the name means none of it.
std::string normalise_button(std::string_view name);

// ---- Frames hashed ---------------------------------------------------------------------------

// A space at least this long ends a frame: longer than any lead-in space of the protocols, shorter
// than the gap between the frames of a press or between presses. A space must also be at least
// twice the capture's median space (codes whose bits are spaces of 5 and 7 ms keep them inside
// the frame): the learner of raw signals cuts its frames so, and a capture is hashed as its
// learned binary's press is.
inline constexpr uint32_t FRAME_SPLIT_US = 6000;
// Frames of a key press shorter than this (a repeat code, a stray pulse) are not hashed...
inline constexpr size_t FRAME_MIN_DURATIONS = 8;
// ... unless the press has no longer frame: a code of a few pulses far apart (frames of five to
// seven durations between spaces of 8 ms or more) is indexed by its frames of at least this many.
inline constexpr size_t FRAME_SHORT_DURATIONS = 5;

// The frames of a capture (microseconds, mark first): split at long spaces, each ending with its
// last mark. A leading idle space (a first mark of 0) is passed over, and so is a final space.
std::vector<std::vector<uint32_t>> split_frames(const std::vector<uint32_t>& durations);

// A capture from its first frame of five durations or more on, as the learner of raw signals
// reads a press: a leading idle space and a blip of noise before a long silence are dropped (the
// capture as it is when it has neither, or no frame that long).
std::vector<uint32_t> without_noise_ahead(const std::vector<uint32_t>& durations);

// A frame's symbols hashed: marks and spaces each sorted into classes of like lengths (two
// lengths are of one class unless they differ by more than 200 µs and a quarter, or with `coarse`
// by more than 200 µs and a half), every duration replaced by its level and class rank,
// the string of symbols hashed. A receiver's distortion (marks longer, spaces shorter, jitter)
// keeps the classes and thus the hash. A recorded frame whose lengths spread (a glitch, a
// receiver of much jitter) may join two fine classes that its learned binary keeps apart, or
// part them where two of the code's lengths lie near a quarter apart: the coarse classes, which
// only lengths half as long again part, still match then.
uint64_t frame_hash(const std::vector<uint32_t>& frame, bool coarse = false);

// The distinct hashes, fine and coarse, of a capture's frames of at least FRAME_SHORT_DURATIONS
// durations, in capture order, the noise ahead of it dropped: what identify looks up.
std::vector<uint64_t> capture_hashes(const std::vector<uint32_t>& durations);

// The distinct hashes, fine and coarse, of a key press's frames of at least FRAME_MIN_DURATIONS
// durations, or when it has none, of its frames of at least FRAME_SHORT_DURATIONS: what the index
// holds.
std::vector<uint64_t> press_hashes(const std::vector<uint32_t>& durations);

// ---- The index of frames ---------------------------------------------------------------------

inline constexpr uint32_t CATALOG_INDEX_VERSION = 2;

struct catalog_index_binary {
  uint32_t remote = 0;  // into catalog_index::remotes
  std::string file;     // the binary's file name in its remote's folder
  uint8_t category = 0, sub_cate = 0;
};

// One frame of one key press: its hash, the binary and key code, and the button's name.
struct catalog_index_entry {
  uint64_t hash = 0;
  uint32_t binary = 0;  // into catalog_index::binaries
  uint8_t key_code = 0;
  uint32_t button = 0;  // into catalog_index::names
};

struct catalog_index {
  std::vector<std::string> remotes;  // folder names under the catalogue
  std::vector<std::string> names;    // button names
  std::vector<catalog_index_binary> binaries;
  std::vector<catalog_index_entry> entries;  // sorted by hash
  // The entries of that hash.
  std::pair<size_t, size_t> find(uint64_t hash) const;
  // Bytes held in memory, for the figures.
  size_t memory_bytes() const;
};

// The index as bytes: a header (magic "TVCX", the format version, the counts), the tables, and a
// CRC-32 of everything before it. Sorts the entries.
std::vector<uint8_t> write_catalog_index(catalog_index& index);

// Reads index bytes; false with one sentence in `error` for another format version, a checksum
// that does not match, a truncated file, or tables that point outside themselves.
[[nodiscard]] bool read_catalog_index(const std::vector<uint8_t>& bytes, catalog_index& out,
                                      std::string& error);

// ---- Building ------------------------------------------------------------------------------

// One binary of a source remote, before it is written. (Its implicit moves are noexcept only as
// far as its members' are, as the card's; nothing relies on that.)
struct catalog_binary {  // NOLINT(bugprone-exception-escape)
  std::string file;      // file name in the remote's folder, "NECext-0x7.bin"
  std::string protocol;
  std::vector<uint8_t> bytes;
  remote_card card;
  std::vector<std::pair<std::string, uint8_t>> buttons;  // original name, key code
  // An air conditioner's learned codes that it sends as learned, by key path ("cool/low/24"):
  // the index holds their frames, since its presses are states rather than keys.
  std::vector<std::pair<std::string, std::vector<uint32_t>>> states;
  // A learned binary's recordings, by key code, as its learner read them: the index holds their
  // frames beside its presses', so that a recording whose lengths spread (a glitch, much jitter)
  // finds its binary even where it hashes unlike the press the binary sends.
  std::vector<std::pair<uint8_t, std::vector<uint32_t>>> recordings;
};

// A raw signal of a source remote (recorded durations).
struct catalog_raw_signal {
  std::string name;
  std::vector<uint32_t> durations_us;
  uint32_t frequency_hz = 0;
};

// What the raw signals of a remote became: binaries, the signals they convert, and one sentence
// per button left out with the kind of its failure (as the report counts it).
struct raw_conversion {
  std::vector<catalog_binary> binaries;
  std::vector<std::string> not_converted;
  size_t converted = 0;            // signals in a binary that sends them back and recognises them
  std::vector<std::string> kinds;  // by sentence of not_converted
};

// The raw signals of one remote learned into command-typed binaries (cli/learn/cmd_learn.h):
// signals of one name are presses of one button, and the binaries are named raw.bin, raw-2.bin,
// ... Only the buttons the learned binary sends back and recognises are kept; each of the others
// is one sentence. The build writes, indexes and counts them like the protocol binaries.
raw_conversion convert_raw_signals(const std::vector<catalog_raw_signal>& signals,
                                   uint8_t category);

struct catalog_report;

// The parsed and raw signals of one .ir file's text converted into binaries of category 2 (one
// per protocol and address, more when it has more commands than key codes) and counted into the
// report; one sentence per signal not converted, naming `where` (the file), its line and name.
void convert_flipper_text(const std::string& text, const std::string& where, catalog_report& r,
                          std::vector<catalog_binary>& binaries,
                          std::vector<std::string>& not_converted);

// Counts of what a build read and converted, and its failures by kind.
struct catalog_failure {
  size_t count = 0;
  std::string example;  // the first one's sentence
};
struct catalog_report {
  size_t files = 0;            // source files read
  size_t remotes = 0;          // remotes written (with at least one binary)
  size_t remotes_without = 0;  // source remotes of which nothing was converted
  size_t binaries = 0;
  size_t parsed_signals = 0, parsed_converted = 0;
  size_t raw_signals = 0, raw_converted = 0;
  size_t lirc_remotes = 0, lirc_converted = 0;  // LIRC remotes read and converted whole
  size_t files_complete = 0;     // .ir files of which every parsed signal was converted
  size_t files_with_parsed = 0;  // .ir files holding parsed signals
  size_t ir_files = 0;           // .ir files holding a signal
  size_t ir_files_whole = 0;     // .ir files of which every signal, parsed and raw, was converted
  size_t ac_files = 0, ac_learned = 0;  // SmartIR climate files read and learned into a binary
  size_t ac_codes = 0, ac_codes_reproduced = 0;  // their codes, and those the binaries send
  size_t index_entries = 0;
  double seconds = 0;
  std::map<std::string, catalog_failure> failures;  // by kind
};

// Builds a catalogue in `out` (a new or empty folder) from the sources: folders, walked for .ir
// files, LIRC files (.lircd.conf, .conf) and SmartIR climate files (.json, learned by the
// air-conditioner learner). Every file is read on its own; what cannot be
// converted is counted by kind in the report, and the build goes on. Nothing is written outside
// `out`. Throws failure for a source that is not a folder or an `out` that is not new or empty.
catalog_report build_catalog(const std::vector<std::string>& sources, const std::string& out);

// The report as JSON (report.json) and as text.
std::string catalog_report_json(const catalog_report& r);
std::string catalog_report_text(const catalog_report& r);

// ---- Using a catalogue -----------------------------------------------------------------------

// A remote as index.json lists it.
struct catalog_remote {
  std::string folder, brand, model, kind, source, licence;
  struct button {
    std::string name, normalised, binary;
    uint8_t key_code = 0;
  };
  std::vector<button> buttons;
  std::vector<std::string> binaries;
};

// Reads DIR/index.json; throws failure with one sentence when it is missing or malformed.
std::vector<catalog_remote> read_catalog_remotes(const std::string& dir);

// The remotes of which every word (any case) is found in the brand, model, kind, folder or a
// button's name (original or normalised).
std::vector<catalog_remote> search_catalog(const std::vector<catalog_remote>& remotes,
                                           const std::vector<std::string>& words);

// Reads DIR/index.bin; throws failure with one sentence naming it when refused.
catalog_index load_catalog_index(const std::string& dir);

}  // namespace cli
