/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page, going from UTF-8 to ANSI by way of
 * UTF-16.
 */
#include "device/engine_text.h"

#include "platform/win/codepage.h"

std::string EngineText(std::u16string_view text) {
  std::string out;
  AppendEncoded(CP_UTF8, text, out);
  return out;
}

std::u16string ControlText(std::string_view utf8) {
  return Decoded(CP_UTF8, utf8);
}

std::string SystemText(std::u16string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t nul = text.find(u'\0', start);
    // For the last piece `nul` is npos, and substr cuts the oversized length to the text's end.
    AppendWideAsAnsi(text.substr(start, nul - start), out);
    if (nul == std::u16string_view::npos) return out;
    out.push_back('\0');
    start = nul + 1;
  }
}

void AppendAnsi(std::string_view utf8, std::string& out) {
  AppendEncoded(CP_ACP, ControlText(utf8), out);
}
