// libFuzzer harness: the input is a capture file, as `tolvane learn` reads it for a
// command-typed remote (its format detected), or when no reader takes it, its bytes as 16-bit
// little-endian durations, 0xFFFF ending a press and 0xFFFE a button. Every button must end in
// a binary or among the rejected captures with a one-line reason, and every binary must be
// opened by the decoder.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/captures.h"
#include "learn/cmd_learn.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"
#include "tool_fuzz.h"

namespace {

cli::learn_cmd_input from_bytes(const uint8_t* data, size_t size) {
  cli::learn_cmd_input in;
  in.buttons.push_back({"b0", {{}}});
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto v = uint16_t(data[i] | (data[i + 1] << 8));
    if (v == 0xFFFE) {
      in.buttons.push_back({"b" + std::to_string(in.buttons.size()), {{}}});
    } else if (v == 0xFFFF) {
      in.buttons.back().presses.emplace_back();
    } else {
      in.buttons.back().presses.back().push_back(v);
    }
  }
  return in;
}

void check(const cli::learn_cmd_input& in) {
  const cli::learn_cmd_result r = cli::learn_cmd(in);
  if (r.buttons_read != in.buttons.size()) fuzz::broken("buttons read");
  size_t held = 0;
  for (const cli::learned_binary& b : r.binaries) {
    held += b.buttons.size();
    if (b.buttons.empty() || b.buttons.size() > 24) fuzz::broken("a binary's button count");
    if (b.presses.size() != b.buttons.size() || b.reproduced.size() != b.buttons.size())
      fuzz::broken("a binary's per-button lists");
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    if (ctx == nullptr) return;
    const int opened =
        tolvane_open_binary(ctx, 2, b.sub_cate, b.bytes.data(), uint16_t(b.bytes.size()));
    tolvane_ctx_free(ctx);
    if (opened != 0) fuzz::broken("the decoder refuses a learned binary");
  }
  if (r.buttons_reproduced > held) fuzz::broken("more buttons reproduced than held");
  for (const cli::learn_rejected& x : r.rejected)
    if (x.reason.empty() || x.reason.find('\n') != std::string::npos)
      fuzz::broken("a rejection's reason");
  // Every button is held or rejected (a button split by its presses may be held twice).
  if (held + r.rejected.size() < in.buttons.size()) fuzz::broken("a button lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const cli::capture_file file = cli::read_capture_file(text, "", "input");
    cli::learn_cmd_input in;
    std::map<std::string, size_t> by_name;
    for (const cli::capture_signal& s : file.signals) {
      const auto [at, fresh] = by_name.emplace(s.name, in.buttons.size());
      if (fresh) in.buttons.push_back({s.name, {}});
      in.buttons[at->second].presses.push_back(s.durations_us);
    }
    check(in);
  } catch (const cli::failure& f) {
    if (f.message.empty()) fuzz::broken("a failure without a message");
    check(from_bytes(data, size));
  }
  return 0;
}
