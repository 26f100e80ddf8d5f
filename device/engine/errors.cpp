#include "device/engine/errors.h"

#include <cstring>

#include "platform/win/codepage.h"

namespace {

struct Entry {
  LONG number;
  const char* text;
};

// General texts, used until an error of that number happened with its own details.
#define PORVANE_ERROR_ENTRY(constant, number, text) {number, text},
constexpr Entry kTable[] = {PORVANE_ENGINE_ERRORS(PORVANE_ERROR_ENTRY)};
#undef PORVANE_ERROR_ENTRY

}  // namespace

EngineError MakeError(LONG number, Message message) {
  return EngineError{number, std::move(message)};
}

EngineError SettingError(LONG number, Setting setting, Message message) {
  return EngineError{number, std::move(message), setting};
}

std::u16string GeneralErrorText(LONG number) {
  for (const Entry& e : kTable) {
    if (e.number == number) return Widen(e.text);
  }
  return Widen("Unknown error number " + std::to_string(number));
}

LONG ErrorLog::Record(const EngineError& e) {
  if (e.number != engine_error::kOk && !e.message.empty()) last_[e.number] = e;
  return e.number;
}

std::u16string ErrorLog::Text(LONG number, const SettingNames& names) const {
  auto it = last_.find(number);
  if (it != last_.end()) return it->second.message.Text(names);
  return GeneralErrorText(number);
}

Setting ErrorLog::SettingOf(LONG number) const {
  auto it = last_.find(number);
  return it != last_.end() ? it->second.setting : Setting::kNone;
}

std::u16string Widen(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::u16string(text.begin(), text.end());
  return AnsiToWide(text);
}

std::u16string SystemReason(int errnoValue) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const char* text = strerror_r(errnoValue, buf, sizeof buf);
  return Widen(text);
}
