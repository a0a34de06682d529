// The reference model's entry point (reference.h).
#include "reference.h"

uint16_t reference_session_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                                  const ac_status* status) {
  const int32_t category = s.remote_category;
  const int32_t key_max =
      category >= 0 && category < REMOTE_CATEGORY_COUNT ? KEY_CODE_MAX[category] : 0;
  const bool logging = s.diag != DIAG_SILENT;
  if (logging) dec_log(s, "remote_category = %d, KEY_CODE_MAX = %d\n", int(category), int(key_max));
  if (key_code >= key_max) {
    dec_log(s, "key_code exceeded!\n");
    return 0;
  }
  if (!s.loaded) return 0;
  if (s.type == BINARY_COMMAND_TYPED) return reference_cmd_decode(s, key_code, ir_time);
  if (status == nullptr) return 0;
  if (logging)
    dec_log(
        s,
        "ac status is not null in decode core : power = %d, mode = %d, temp = %d, wind_dir = %d, "
        "wind_speed = %d, change_wind_direction = %d, key_code = %d\n",
        int(status->power), int(status->mode), int(status->temp), int(status->wind_dir),
        int(status->wind_speed), status->change_wind_direction, key_code);
  if (!ac_status_valid(*status)) return 0;
  return reference_ac_decode(s, *status, ir_time, key_code);
}
