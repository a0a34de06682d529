// libFuzzer harness: the input is a table of learned codes, as `tolvane learn` reads it (a
// SmartIR climate file, or a JSON list of captures with their states when it starts with '[').
// Reading and learning either refuse it with one sentence or learn a binary; whatever is learned
// must open in the decoder, press cleanly for every mode, and come with a card that reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/card.h"
#include "learn/ac_learn.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"
#include "tool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cli::ac_table table;
  std::string error;
  const bool captures = !text.empty() && text[0] == '[';
  const bool read = captures ? cli::read_capture_table(text, "t", table, error)
                             : cli::read_smartir_table(text, "t", table, error);
  if (!read) {
    if (error.empty() || error.find('\n') != std::string::npos)
      fuzz::broken("a refusal that is not one sentence");
    return 0;
  }
  const cli::ac_learned l = cli::learn_ac(table, size);
  if (!l.learned) {
    if (l.error.empty() || !l.binary.empty()) fuzz::broken("a refusal without a sentence");
    return 0;
  }
  if (l.binary.size() > 0xFFFF) fuzz::broken("a binary over 65535 bytes");
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) return 0;
  if (tolvane_open_binary(ctx, REMOTE_CATEGORY_AC, 1, l.binary.data(), uint16_t(l.binary.size())) !=
      0)
    fuzz::broken("the decoder refuses a learned binary");
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  for (uint32_t mode = 0; mode < 5; ++mode)
    for (const int key : {AC_KEY_POWER, AC_KEY_SWING, AC_KEY_WIND_FIX}) {
      ac_status st{};
      st.mode = mode;
      st.temp = 8;
      st.change_wind_direction = 1;
      (void)tolvane_decode(ctx, uint8_t(key), ir.data(), &st);
    }
  ac_status off{};
  off.power = AC_POWER_OFF;
  if (tolvane_decode(ctx, AC_KEY_POWER, ir.data(), &off) == 0)
    fuzz::broken("a learned binary sends nothing for power off");
  tolvane_ctx_free(ctx);
  try {
    (void)cli::parse_card(cli::card_json(l.card), "t.json");
  } catch (const cli::failure&) {
    fuzz::broken("the card of a learned binary does not read back");
  }
  return 0;
}
