/* Links against the installed library and checks a few entry points from C. */
#include <stdio.h>
#include <string.h>
#include <tolvane/tolvane.h>

int main(void) {
  uint16_t ir_time[IR_TIME_CAPACITY];
  tolvane_ctx* ctx;
  if (strcmp(dec_version(), "1.5.3") != 0) return 1;
  if (dec_key_code_max(REMOTE_CATEGORY_AC) != 14) return 2;
  ctx = tolvane_ctx_new(NULL);
  if (ctx == NULL) return 3;
  if (tolvane_open_binary(ctx, 0, 1, NULL, 0) != 255) return 4;
  if (tolvane_decode(ctx, 0, ir_time, NULL) != 0) return 5;
  tolvane_ctx_free(ctx);
  printf("consumer ok: %s\n", dec_version());
  return 0;
}
