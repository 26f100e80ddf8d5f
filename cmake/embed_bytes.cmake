# Writes the files INPUTS (a list) into OUTPUT as
# `extern const std::vector<std::span<const unsigned char>> SYMBOL`, one entry per file in order.
set(arrays "")
set(entries "")
set(i 0)
foreach(input IN LISTS INPUTS)
  file(READ ${input} content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," content "${content}")
  string(APPEND arrays "const unsigned char k${i}[] = {${content}};\n")
  string(APPEND entries "k${i}, ")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT} "#include <span>\n#include <vector>\n\nnamespace {\n${arrays}}  // namespace\n\n"
  "extern const std::vector<std::span<const unsigned char>> ${SYMBOL};\n"
  "const std::vector<std::span<const unsigned char>> ${SYMBOL} = {${entries}};\n")
