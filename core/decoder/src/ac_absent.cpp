// A decoder for command-typed remotes only: built in place of the air-conditioner sources when
// a firmware leaves them out, it refuses every status-typed binary (the open fails and nothing
// is loaded) and every capability query, and recognises no air-conditioner frame.
#include "recognize.h"
#include "session.h"

uint8_t ac_parse(dec_session& /*s*/) { return DEC_FAIL; }

uint8_t ac_release(dec_session& /*s*/) { return 0; }

uint16_t ac_decode(dec_session& /*s*/, const ac_status& /*st*/, uint16_t* /*ir_time*/,
                   uint8_t /*key_code*/) {
  return 0;
}

uint16_t ac_decode_valid(dec_session& /*s*/, const ac_status& /*st*/, uint16_t* /*ir_time*/,
                         uint8_t /*key_code*/) {
  return 0;
}

uint8_t ac_supported_modes(const dec_session& /*s*/, uint8_t* /*modes*/) { return DEC_FAIL; }
uint8_t ac_supported_swing(const dec_session& /*s*/, uint8_t /*mode*/, uint8_t* /*swing_type*/) {
  return DEC_FAIL;
}
uint8_t ac_supported_wind_direction(const dec_session& /*s*/, uint8_t* /*positions*/) {
  return DEC_FAIL;
}
uint8_t ac_supported_wind_speeds(const dec_session& /*s*/, uint8_t /*mode*/, uint8_t* /*speeds*/) {
  return DEC_FAIL;
}
uint8_t ac_temperature_range(const dec_session& /*s*/, uint8_t /*mode*/, uint8_t* /*temp_min*/,
                             uint8_t* /*temp_max*/) {
  return DEC_FAIL;
}
uint8_t ac_mode_limits(const dec_session& /*s*/, uint8_t /*mode*/,
                       tolvane_mode_limits* /*limits*/) {
  return DEC_FAIL;
}
uint8_t ac_solo_mask(const dec_session& /*s*/, uint8_t* /*mask*/) { return DEC_FAIL; }

void recognize_ac(const dec_session& /*s*/, const uint32_t* /*d*/, uint32_t /*count*/,
                  match_rules /*rules*/, tolvane_recognition& /*out*/) {
  // Never reached: no air-conditioner binary is ever loaded.
}
