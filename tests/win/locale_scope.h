// Switches LC_CTYPE for one test and puts the previous one back.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// LC_CTYPE belongs to the whole process, so a scope affects all code that runs during its
// lifetime.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) {
    // A null name only queries. The result is copied into a string because the next setlocale call
    // may overwrite its storage.
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    // A failed switch leaves the locale as it was, so restoring it later is harmless.
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  // A copy would restore the locale a second time, possibly in the middle of another scope.
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

inline constexpr const char* kUtf8Locale = "C.UTF-8";
inline constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";
inline constexpr const char* kEucJpLocale = "ja_JP.EUC-JP";

// Use as: SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
#define SWITCH_LOCALE_OR_SKIP(scope, name)                                           \
  LocaleScope scope(name);                                                           \
  if (!scope.ok())                                                                   \
  GTEST_SKIP() << "locale " << (name) << " is not installed; generate it with e.g. " \
               << "`localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1` (Debian: locales)"
