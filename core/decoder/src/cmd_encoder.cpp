// Command-typed key encoder. (stub: to be built)
#include "session.h"

uint16_t cmd_decode(dec_session&, uint8_t, uint16_t*) { return 0; }
