# Writes the file IN as a C++ array NAME into the source OUT:
#   cmake -DIN=<file> -DOUT=<source> -DNAME=<name> -P Embed.cmake
file(READ "${IN}" bytes HEX)
get_filename_component(program "${IN}" NAME)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# (Lines of 16 bytes, for whoever reads it.)
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.new"
  "// Made by the build from the program ${program}; do not edit.\n#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n")
# (Rewritten only when it changes: what includes it is built again only then.)
configure_file("${OUT}.new" "${OUT}" COPYONLY)
