/*
 * Converts between ANSI and UTF-8 by way of UTF-16, and doubles '@' for labels.
 */
#include "platform/vcl/toolkit_text.h"

#include "platform/win/codepage.h"

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  AppendEncoded(CP_UTF8, AnsiToWide(ansi), out);
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return WideToAnsi(std::u16string_view(Decoded(CP_UTF8, utf8)));
}

std::string AnsiToLabel(std::string_view ansi) {
  const std::string utf8 = AnsiToUtf8(ansi);
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is enough: every byte of a multi-byte UTF-8 character is 0x80 or above, so
  // none equals '@'.
  for (char c : utf8) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}
