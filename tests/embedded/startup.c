/* Startup of the embedded firmware: the vector table, the reset handler that sets up memory and
 * calls main, a heap for the C library's allocator, and the semihosting calls through which a
 * firmware under an emulator writes its output and reports its exit status. */
#include "startup.h"

#include <stddef.h>
#include <stdint.h>

extern uint32_t __data_load, __data_start, __data_end, __bss_start, __bss_end;
extern uint8_t __heap_start, __heap_end;
extern uint32_t __stack_top;
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

int main(void);

/* Semihosting: the operation in r0, its argument in r1, and a breakpoint that the emulator
 * (or a debugger) answers. */
static int semihost(int op, const void* arg) {
  register int r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

enum { SYS_WRITE0 = 0x04, SYS_EXIT = 0x18 };
enum { ADP_STOPPED_APPLICATION_EXIT = 0x20026, ADP_STOPPED_RUN_TIME_ERROR = 0x20023 };

void fw_write(const char* text) { (void)semihost(SYS_WRITE0, text); }

void fw_exit(int status) {
  /* The emulator exits with status 0 for an application exit and 1 for any other reason. */
  (void)semihost(SYS_EXIT, (const void*)(uintptr_t)(status == 0 ? ADP_STOPPED_APPLICATION_EXIT
                                                                : ADP_STOPPED_RUN_TIME_ERROR));
  for (;;) {
  }
}

/* The C library's allocator takes its memory here, between the end of .bss and the stack. A
 * firmware linked without a heap (__heap_size 0) stops with a fault at the first request. */
static uint8_t* heap_top = &__heap_start;
size_t fw_heap_high = 0;

__attribute__((used)) void* _sbrk(ptrdiff_t increment) {
  uint8_t* const old = heap_top;
  uintptr_t start = (uintptr_t)&__heap_start;
  __asm__("" : "+r"(start)); /* two symbols' addresses, compared as they are linked */
  if (start == (uintptr_t)&__heap_end) {
    fw_write("fault: the firmware has no heap\n");
    fw_exit(1);
  }
  if (increment > &__heap_end - heap_top || increment < &__heap_start - heap_top) return (void*)-1;
  heap_top += increment;
  if ((size_t)(heap_top - &__heap_start) > fw_heap_high)
    fw_heap_high = (size_t)(heap_top - &__heap_start);
  return old;
}

static void fault(void) {
  fw_write("fault: the processor stopped on a fault\n");
  fw_exit(1);
}

void Reset_Handler(void) {
#if defined(__ARM_FP)
  /* Full access to the floating-point unit (coprocessors 10 and 11) before any code uses it. */
  *(volatile uint32_t*)0xE000ED88u |= 0xFu << 20;
  __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
  for (uint32_t *src = &__data_load, *dst = &__data_start; dst < &__data_end;) *dst++ = *src++;
  for (uint32_t* dst = &__bss_start; dst < &__bss_end;) *dst++ = 0;
  for (void (**init)(void) = __init_array_start; init < __init_array_end; ++init) (*init)();
  fw_exit(main());
}

/* The first 16 entries of the table: the stack's top, then the reset and fault handlers. */
__attribute__((section(".isr_vector"), used)) static void* const VECTORS[16] = {
    &__stack_top,
    (void*)Reset_Handler,
    (void*)fault,
    (void*)fault,
    (void*)fault,
    (void*)fault,
    (void*)fault,
    0,
    0,
    0,
    0,
    (void*)fault,
    (void*)fault,
    0,
    (void*)fault,
    (void*)fault,
};
