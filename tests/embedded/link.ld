/* Memory of the firmware: code and read-only data from 0 (the MPS2 boards' code memory, the
 * nRF51's flash), data, heap and stack from 0x20000000. The heap and stack sizes are reservations,
 * set with --defsym=__heap_size=... and --defsym=__stack_size=...; a board with less memory than
 * the regions below gives its own with --defsym=__flash_length=... and --defsym=__ram_length=...,
 * and a firmware that does not fit it fails to link. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 4M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}

ENTRY(Reset_Handler)

SECTIONS
{
  .text :
  {
    KEEP(*(.isr_vector))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) } > FLASH

  .init_array :
  {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH

  .data :
  {
    . = ALIGN(4);
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > FLASH
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM

  .heap (NOLOAD) :
  {
    . = ALIGN(8);
    __heap_start = .;
    . = . + __heap_size;
    __heap_end = .;
  } > RAM

  .stack (NOLOAD) :
  {
    . = ALIGN(8);
    __stack_bottom = .;
    . = . + __stack_size;
    . = ALIGN(8);
    __stack_top = .;
  } > RAM
}

__flash_limit = DEFINED(__flash_length) ? __flash_length : LENGTH(FLASH);
__ram_limit = DEFINED(__ram_length) ? __ram_length : LENGTH(RAM);
ASSERT(__data_load + SIZEOF(.data) <= ORIGIN(FLASH) + __flash_limit,
       "the firmware does not fit the board's flash")
ASSERT(__stack_top <= ORIGIN(RAM) + __ram_limit, "the firmware does not fit the board's RAM")
