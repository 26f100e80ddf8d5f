/*
 * Formats bytes as fixed-width dump lines, building a row in a stack buffer and appending it,
 * after the prefix, to the caller's string.
 */
#include "tools/cli/hex_dump.h"

namespace cli {

void AppendHexDump(std::string_view bytes, std::uint64_t offset, std::string_view prefix,
                   std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  constexpr std::size_t kPerLine = 16;
  // 8 offset digits, two blanks, 16 "xx " with one more blank after the eighth, a blank, "|",
  // 16 characters, "|\n".
  char line[8 + 2 + kPerLine * 3 + 1 + 1 + 1 + kPerLine + 2];
  for (std::size_t at = 0; at < bytes.size(); at += kPerLine) {
    const std::string_view row = bytes.substr(at, kPerLine);
    const std::uint64_t o = offset + at;
    // Takes four bits at a time from the top, shifts 28 down to 0, so 0x1a0 prints as 000001a0.
    // Only the low 32 bits show; the column starts again at zero after 4 GiB.
    for (int i = 0; i < 8; ++i) line[i] = kDigits[(o >> (28 - 4 * i)) & 0xf];
    char* p = line + 8;
    *p++ = ' ';
    *p++ = ' ';
    for (std::size_t i = 0; i < kPerLine; ++i) {
      if (i < row.size()) {
        const auto b = static_cast<unsigned char>(row[i]);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xf];
      } else {
        *p++ = ' ';
        *p++ = ' ';
      }
      *p++ = ' ';
      if (i == 7) *p++ = ' ';
    }
    *p++ = ' ';
    *p++ = '|';
    for (const char c : row) *p++ = (c >= 0x20 && c < 0x7f) ? c : '.';
    *p++ = '|';
    *p++ = '\n';
    out += prefix;
    // The buffer has no terminating NUL; p marks its end, which comes earlier when the last row is
    // short.
    out.append(line, p);
  }
}

}  // namespace cli
