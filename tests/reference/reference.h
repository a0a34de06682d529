// The reference model of a key press of either kind (ac_reference.h, cmd_reference.h).
#pragma once

#include <cstdint>

#include "ac_reference.h"
#include "cmd_reference.h"

// session_decode with the reference model's presses: the same checks and messages before the
// press, then reference_cmd_decode or reference_ac_decode.
[[nodiscard]] uint16_t reference_session_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                                                const ac_status* status);
