// The \xHH setting parser: refuses exactly the texts with a \x not followed by two hex digits,
// naming the setting and leaving the output alone; and any bytes written as \xHH come back.
#include <string>

#include "device/engine/settings.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The first \x without two hex digits after it, scanning as the parser does: a good escape is
// consumed whole, so its digits never start another one.
bool HasBrokenEscape(std::u16string_view t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != u'\\' || (t[i + 1] != u'x' && t[i + 1] != u'X')) continue;
    if (i + 3 >= t.size() || !IsHex(t[i + 2]) || !IsHex(t[i + 3])) return true;
    i += 3;
  }
  return false;
}

}  // namespace

int FuzzEscapes(const std::uint8_t* data, std::size_t size) {
  // The input as UTF-16 units, so that every character (and lone surrogates) can turn up.
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  // Byte-wide too: backslashes and hex digits meet far more often that way.
  std::u16string narrow(data, data + size);

  for (const std::u16string& t : {text, narrow}) {
    std::string bytes = "untouched";
    const EngineError e = ParseEscapes(t, Setting::delimiter, bytes);
    if (HasBrokenEscape(t)) {
      FUZZ_CHECK(e.number == engine_error::kBadEscape, "a broken escape is refused");
      FUZZ_CHECK(e.setting == Setting::delimiter &&
                     e.message.Text({}).find(u"delimiter") != std::u16string::npos,
                 "the error names the setting");
      FUZZ_CHECK(bytes == "untouched", "a refused text leaves the output alone");
    } else {
      FUZZ_CHECK(!e, "a text without a broken escape is taken");
    }
  }

  static const char kHex[] = "0123456789abcdef";
  std::u16string escaped;
  for (std::size_t i = 0; i < size; ++i) {
    escaped += i % 2 ? u"\\X" : u"\\x";
    escaped.push_back(kHex[data[i] >> 4]);
    escaped.push_back(kHex[data[i] & 15]);
  }
  std::string bytes;
  FUZZ_CHECK(!ParseEscapes(escaped, Setting::prefix, bytes), "escapes only are taken");
  FUZZ_CHECK(bytes == std::string(reinterpret_cast<const char*>(data), size),
             "every \\xHH gives its byte");
  return 0;
}
