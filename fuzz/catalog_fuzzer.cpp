// libFuzzer harness: the input is given to the catalogue's index reader, as bytes, and to the
// path from a .ir file to binaries, as text. The index reader refuses with one sentence or gives
// tables that point inside themselves, which written again read back the same; the .ir path
// counts every signal once, converts no more than it read (its raw signals through the learner),
// and every binary it makes opens in the library and presses each of its buttons' key codes
// within the output's capacity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"
#include "tool_fuzz.h"

namespace {

bool one_line(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

void index(const std::vector<uint8_t>& bytes) {
  cli::catalog_index x;
  std::string error;
  if (!cli::read_catalog_index(bytes, x, error)) {
    if (!one_line(error)) fuzz::broken("an index refused without one sentence");
    return;
  }
  for (const cli::catalog_index_entry& e : x.entries)
    if (e.binary >= x.binaries.size() || e.button >= x.names.size())
      fuzz::broken("an index entry pointing outside its tables");
  for (const cli::catalog_index_binary& b : x.binaries)
    if (b.remote >= x.remotes.size()) fuzz::broken("an index binary of no remote");
  cli::catalog_index again;
  if (!cli::read_catalog_index(cli::write_catalog_index(x), again, error) ||
      again.entries.size() != x.entries.size() || again.remotes != x.remotes ||
      again.names != x.names)
    fuzz::broken("an index written and read");
}

void ir_file(const std::string& text) {
  cli::catalog_report r;
  std::vector<cli::catalog_binary> binaries;
  std::vector<std::string> not_converted;
  cli::convert_flipper_text(text, "f.ir", r, binaries, not_converted);
  if (r.parsed_converted > r.parsed_signals)
    fuzz::broken("more parsed signals converted than read");
  if (r.raw_converted > r.raw_signals) fuzz::broken("more raw signals converted than read");
  for (const std::string& s : not_converted)
    if (!one_line(s)) fuzz::broken("a signal left out without one sentence");
  for (const auto& [kind, f] : r.failures)
    if (f.count == 0 || !one_line(f.example)) fuzz::broken("a failure kind without its example");
  std::vector<uint16_t> out(IR_TIME_CAPACITY);
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  for (const cli::catalog_binary& b : binaries) {
    if (!b.card.category || !b.card.sub_cate || b.bytes.size() > 0xFFFF)
      fuzz::broken("a binary without its card");
    if (tolvane_open_binary(ctx, *b.card.category, *b.card.sub_cate, b.bytes.data(),
                            uint16_t(b.bytes.size())) != 0)
      fuzz::broken("a catalogue binary the library refuses");
    for (const auto& [name, key] : b.buttons)
      if (key >= dec_key_code_max(*b.card.category) ||
          tolvane_decode(ctx, key, out.data(), nullptr) == 0)
        fuzz::broken("a button that presses nothing");
    (void)tolvane_close(ctx);
  }
  tolvane_ctx_free(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    index(std::vector<uint8_t>(data, data + size));
    ir_file(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const cli::failure& f) {
    if (f.message.empty()) fuzz::broken("a failure without a message");
  }
  return 0;
}
