// The \xHH setting parser: refuses exactly the texts with a \x not followed by two hex digits,
// naming the setting and leaving the output alone; and any bytes written as \xHH come back.
#include <string>

#include "device/engine/settings.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first \x without two hex digits after it, scanning as the parser does: a good escape is
// consumed whole, so its digits never start another one.
bool HasBrokenEscape(std::string_view t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '\\' || (t[i + 1] != 'x' && t[i + 1] != 'X')) continue;
    if (i + 3 >= t.size() || !IsHex(t[i + 2]) || !IsHex(t[i + 3])) return true;
    i += 3;
  }
  return false;
}

}  // namespace

int FuzzEscapes(const std::uint8_t* data, std::size_t size) {
  // The input as the text, whatever its bytes: UTF-8 or not, every character can turn up.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes = "untouched";
  const EngineError e = ParseEscapes(text, Setting::delimiter, bytes);
  if (HasBrokenEscape(text)) {
    FUZZ_CHECK(e.number == engine_error::kBadEscape, "a broken escape is refused");
    FUZZ_CHECK(e.setting == Setting::delimiter &&
                   e.message.Text({}).find("delimiter") != std::string::npos,
               "the error names the setting");
    FUZZ_CHECK(bytes == "untouched", "a refused text leaves the output alone");
  } else {
    FUZZ_CHECK(!e, "a text without a broken escape is taken");
  }

  static const char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (std::size_t i = 0; i < size; ++i) {
    escaped += i % 2 ? "\\X" : "\\x";
    escaped.push_back(kHex[data[i] >> 4]);
    escaped.push_back(kHex[data[i] & 15]);
  }
  FUZZ_CHECK(!ParseEscapes(escaped, Setting::prefix, bytes), "escapes only are taken");
  FUZZ_CHECK(bytes == std::string(reinterpret_cast<const char*>(data), size),
             "every \\xHH gives its byte");
  return 0;
}
