#include "platform/vcl/toolkit_text.h"

#include "platform/win/codepage.h"

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty()) return {};
  const std::u16string wide = AnsiToWide(ansi);
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return WideToAnsi(std::u16string_view(wide));
}

std::string AnsiToLabel(std::string_view ansi) {
  const std::string utf8 = AnsiToUtf8(ansi);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}
