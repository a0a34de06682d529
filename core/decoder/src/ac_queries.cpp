// Air-conditioner capability queries. (stub: to be built)
#include "session.h"

uint8_t ac_supported_modes(const dec_session&, uint8_t*) { return DEC_FAIL; }
uint8_t ac_supported_swing(const dec_session&, uint8_t, uint8_t*) { return DEC_FAIL; }
uint8_t ac_supported_wind_direction(const dec_session&, uint8_t*) { return DEC_FAIL; }
uint8_t ac_supported_wind_speeds(const dec_session&, uint8_t, uint8_t*) { return DEC_FAIL; }
uint8_t ac_temperature_range(const dec_session&, uint8_t, uint8_t*, uint8_t*) { return DEC_FAIL; }
