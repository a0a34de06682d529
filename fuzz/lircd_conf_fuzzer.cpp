// libFuzzer harness: the input is a lircd.conf, as `tolvane lirc-import` reads it. Every remote
// read from it is converted as `--list` does (the conversion proves its own result by decoding
// every key; remotes of raw codes too), and a converted remote must be loaded by the decoder and
// give its remote card. The capture reader reads the same text through the same reader: it
// accepts nothing the reader refuses, and what it gives are remotes of raw codes that end on a
// pulse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/card.h"
#include "formats/formats.h"
#include "lirc/lirc_import.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"
#include "tool_fuzz.h"

namespace {

// Remotes converted per input: enough to reach the choice by name and by number.
constexpr size_t REMOTES_TRIED = 4;

void convert(const std::vector<cli::lircd_remote>& remotes, size_t index) {
  cli::lirc_import_options o;
  o.remote_index = int(index);
  o.remote_category = uint8_t(REMOTE_CATEGORY_COMMAND_FIRST + index % 13);
  cli::lirc_import_result result;
  std::string error;
  if (!cli::lirc_import(remotes, o, result, error)) {
    if (error.empty()) fuzz::broken("a refused remote without a reason");
    return;
  }
  if (result.bytes.empty() || result.bytes.size() > 0xFFFF) fuzz::broken("a binary's size");
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) return;
  const int opened = tolvane_open_binary(ctx, result.remote_category, result.sub_cate,
                                         result.bytes.data(), uint16_t(result.bytes.size()));
  tolvane_ctx_free(ctx);
  if (opened != 0) fuzz::broken("the decoder refuses a converted remote");
  if (cli::card_json(cli::lirc_card(result, "remote.conf")).empty()) fuzz::broken("an empty card");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<cli::lircd_remote> remotes;
  std::string error;
  try {
    const bool read = cli::parse_lircd_conf(text, remotes, error);
    std::string capture_error;
    const auto captured = cli::read_lirc_remotes(text, capture_error);
    if (captured) {
      if (!read) fuzz::broken("the capture reader accepts a lircd.conf the reader refuses");
      for (const cli::lirc_remote& r : *captured) {
        if (r.name.empty() || r.codes.empty()) fuzz::broken("a captured remote without codes");
        for (const cli::lirc_code& c : r.codes)
          if (c.durations_us.size() % 2 == 0) fuzz::broken("a raw code that ends on a space");
      }
    } else if (capture_error.empty()) {
      fuzz::broken("a refused capture without a reason");
    }
    if (!read) {
      if (error.empty()) fuzz::broken("a refused lircd.conf without a reason");
      return 0;
    }
    for (size_t i = 0; i < remotes.size() && i < REMOTES_TRIED; ++i) convert(remotes, i);
  } catch (const cli::failure& f) {
    if (f.message.empty()) fuzz::broken("a failure without a message");
  }
  return 0;
}
