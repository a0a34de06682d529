// A decoder for air conditioners only: built in place of the command-typed sources when a
// firmware leaves them out, it refuses every command-typed binary (the open fails with the
// loader's own message and nothing is loaded) and recognises no command-typed press.
#include "recognize.h"
#include "session.h"

uint8_t attach_cmd_binary(dec_session& s, const uint8_t* bytes, uint16_t length) {
  s.cmd_binary = binary_view{bytes, bytes != nullptr ? length : uint16_t(0), 0};
  return 0;
}

uint8_t cmd_parse(dec_session& s, uint8_t /*sub_cate_choice*/) {
  dec_log(s, "parse irda binary failed\n");
  return DEC_FAIL;
}

uint16_t cmd_decode(dec_session& /*s*/, uint8_t /*key_code*/, uint16_t* /*ir_time*/) {
  return 0;  // never reached: no command-typed binary is ever loaded
}

void cmd_release_plans(cmd_state& c) { c.plans = cmd_plans{}; }

void recognize_cmd(const dec_session& /*s*/, const uint32_t* /*d*/, uint32_t /*count*/,
                   match_rules /*rules*/, tolvane_recognition& /*out*/) {
  // Never reached: no command-typed binary is ever loaded.
}
