# Writes a binary file as a C array: cmake -DINPUT=file -DOUTPUT=file.c -DNAME=symbol -P this.
# The symbol and NAME_LENGTH (uint16_t) are read-only data, in flash on a firmware.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
       bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
     "/* Written from ${INPUT} by cmake/embed_binary.cmake. */\n#include <stdint.h>\n"
     "const uint8_t ${NAME}[] = {\n  ${bytes}\n};\n"
     "const uint16_t ${NAME}_LENGTH = ${length};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
