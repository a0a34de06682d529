// The reference model of a command-typed key press: the frame items walked one duration at a time
// through the merge rule, each append checked against IR_TIME_CAPACITY. The library presses from
// the plan its loader made (cmd.h); the tests and the fuzz drivers hold every press of the plan
// equal to this model.
#pragma once

#include <cstdint>

#include "session.h"

// One key press as cmd_decode makes it: the count, the messages, the toggle step and the clear of
// every element past the frame. A key code whose row the binary does not hold sends its direct
// items and no data.
[[nodiscard]] uint16_t reference_cmd_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time);
