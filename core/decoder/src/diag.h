// Diagnostics: where a session's messages go, and the one function that prints them.
#pragma once

#include <cstdint>
#include <cstdio>

// TOLVANE_DIAGNOSTICS 0 compiles every message out: dec_log is then an empty inline function,
// the texts are not kept and no formatted printing is linked (a firmware that wants no stdio).
// The default, 1, prints through the session's sink.
#ifndef TOLVANE_DIAGNOSTICS
#define TOLVANE_DIAGNOSTICS 1
#endif

struct dec_session;

// Where diagnostics go. The zero value is standard output, so a zeroed session prints there.
enum diag_mode : uint8_t { DIAG_STDOUT = 0, DIAG_FILE = 1, DIAG_SILENT = 2 };

// Prints one diagnostic through the session's sink and flushes it. Nothing happens when silent.
// Defined in diag.cpp, which calls nothing else of the decoder.
#if TOLVANE_DIAGNOSTICS
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void dec_log(dec_session& s, const char* fmt, ...);
#else
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void
dec_log(dec_session& /*s*/, const char* /*fmt*/, ...) {
}
#endif
