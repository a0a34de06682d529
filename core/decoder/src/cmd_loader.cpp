// Command-typed binaries: layout and loader. (stub: to be built)
#include "session.h"

uint8_t attach_cmd_binary(dec_session& s, const uint8_t* bytes, uint16_t length) {
  s.cmd_binary = binary_view{bytes, length, 0};
  return 0;
}
uint8_t cmd_parse(dec_session& s, uint8_t) {
  dec_log(s, "parse irda binary failed\n");
  return DEC_FAIL;
}
