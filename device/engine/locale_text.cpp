#include "device/engine/locale_text.h"

#include <algorithm>

#include "device/engine/iconv_convert.h"
#include "platform/win/locale_code_set.h"

std::string LocaleText(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const char* set = locale_code_set::Name();
  if (ascii || locale_code_set::IsUtf8Name(set)) return std::string(bytes);
  // Error texts only: a converter of its own each time keeps this safe from any thread.
  const iconv_t cd = iconv_open("UTF-8", set);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out;
  IconvConvert(cd, bytes, out, [&](int, std::string_view& rest) {
    out.push_back(rest.front());  // no character of the set (or one cut short): the byte
    rest.remove_prefix(1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return true;
  });
  iconv_close(cd);
  return out;
}

std::string QuotedLocaleText(std::string_view bytes) {
  return "\"" + LocaleText(bytes) + "\"";
}
