// Air-conditioner key dispatch. (stub: to be built)
#include "session.h"

uint16_t ac_decode(dec_session&, const ac_status&, uint16_t*, uint8_t) { return 0; }
