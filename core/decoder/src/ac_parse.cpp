// Status-typed parse driver and release. (stub: to be built)
#include "session.h"

uint8_t ac_parse(dec_session&) { return DEC_FAIL; }
uint8_t ac_release(dec_session&) { return DEC_OK; }
