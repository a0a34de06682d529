// Diagnostics: the session's sink. A leaf of the decoder: every part prints through dec_log, and
// dec_log reads only the session's sink members.
#include "diag.h"

#include <cstdarg>

#include "session.h"

#if TOLVANE_DIAGNOSTICS
void dec_log(dec_session& s, const char* fmt, ...) {
  if (s.diag == DIAG_SILENT) return;
  FILE* out = s.diag == DIAG_FILE ? s.diag_file : stdout;
  va_list args;
  va_start(args, fmt);
  // The analyzer loses track of va_start across the branch above and reports the list as
  // uninitialised; it is started on the line before.
  (void)std::vfprintf(out, fmt, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  (void)std::fflush(out);  // diagnostics are best effort: nothing to do on failure
}
#endif
