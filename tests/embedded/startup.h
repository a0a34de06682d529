/* What the firmware's startup gives its program: output, exit, and how far the heap grew. */
#ifndef TOLVANE_FW_STARTUP_H
#define TOLVANE_FW_STARTUP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a text through semihosting (the emulator's standard output). */
void fw_write(const char* text);
/* Stops the firmware: the emulator exits with 0 for a status of 0, 1 otherwise. */
__attribute__((noreturn)) void fw_exit(int status);
/* The most bytes the heap has given the C library's allocator. */
extern size_t fw_heap_high;

#ifdef __cplusplus
}
#endif

#endif
