/*
 * Builds errors and their messages, converts plain numbers to and from std::error_code, and
 * remembers the latest detailed error of each number. An EngineError goes in through
 * ErrorLog::Record, which hands back the bare number; Text later turns that number into words,
 * from the log if it has an entry and otherwise through GeneralErrorText and its table.
 */
#include "device/engine/errors.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device/engine/locale_text.h"

namespace {

struct Entry {
  int number;
  const char* text;
};

// General texts, used until an error of that number happened with its own details.
#define PORVANE_ERROR_ENTRY(constant, number, text) {number, text},
// Expanded from the same list as the engine_error constants, so an entry added to that list shows
// up here without an edit.
constexpr Entry kTable[] = {PORVANE_ENGINE_ERRORS(PORVANE_ERROR_ENTRY)};
#undef PORVANE_ERROR_ENTRY

}  // namespace

EngineError MakeError(int number, Message message) {
  return EngineError{number, std::move(message)};
}

EngineError SettingError(int number, Setting setting, Message message) {
  return EngineError{number, std::move(message), setting};
}

EngineError NegativeArgument(std::string_view call, long long count, long long timeoutMs) {
  return MakeError(engine_error::kBadArgument, std::string(call) + " was called with count " +
                                                   std::to_string(count) + " and timeout " +
                                                   std::to_string(timeoutMs) +
                                                   " ms; neither may be negative.");
}

std::error_code ErrorCode(int number) {
  // The empty code belongs to the system category with value 0, so success compares equal to a
  // default std::error_code.
  if (number == engine_error::kOk) return {};
  return {static_cast<int>(number), EngineCategory()};
}

// Categories compare by identity, and a value means something only within its own: ECONNREFUSED
// from the system category comes back as 53 (kIoError), not as its errno value.
int ErrorNumber(std::error_code error) {
  if (!error) return engine_error::kOk;
  return error.category() == EngineCategory() ? error.value() : engine_error::kIoError;
}

std::string GeneralErrorText(int number) {
  for (const Entry& e : kTable) {
    if (e.number == number) return e.text;
  }
  return "Unknown error number " + std::to_string(number);
}

int ErrorLog::Record(const EngineError& e) {
  // An error without a message is not stored, so an earlier detailed one of the same number stays
  // and Text goes on returning it.
  if (e.number != engine_error::kOk && !e.message.empty()) last_[e.number] = e;
  return e.number;
}

std::string ErrorLog::Text(int number, const SettingNames& names) const {
  auto it = last_.find(number);
  if (it != last_.end()) return it->second.message.Text(names);
  return GeneralErrorText(number);
}

Setting ErrorLog::SettingOf(int number) const {
  auto it = last_.find(number);
  return it != last_.end() ? it->second.setting : Setting::kNone;
}

std::string SystemReason(int errnoValue) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const std::string text = LocaleText(strerror_r(errnoValue, buf, sizeof buf));
  // EMFILE is the limit of this process and ENFILE that of the whole system, so the hints differ.
  // The soft limit is read now, since a program can change it while running; with 1024 the text
  // says "(1024, ulimit -n)".
  if (errnoValue == EMFILE) {
    rlimit limit{};
    const std::string most =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? std::to_string(limit.rlim_cur)
            : std::string("its limit");
    return text + ": the program has all the descriptors it may have open (" + most +
           ", ulimit -n). Close devices it no longer needs, or raise the limit";
  }
  if (errnoValue == ENFILE) {
    return text +
           ": the system has all the files open it may have (fs.file-max). "
           "Close devices or programs no longer needed";
  }
  return text;
}
