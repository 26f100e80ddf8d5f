// The character set of the process locale (LC_CTYPE), as iconv names it, with the rule that the
// C and POSIX locales (which report plain ASCII) count as UTF-8. Read at each call, so that a
// program, or a test, may switch the locale with setlocale. Header-only, so that the engine, which
// uses nothing else of this layer and carries none of its code, takes the rule from here too.
#pragma once

#include <langinfo.h>
#include <strings.h>

#include <cstring>

namespace locale_code_set {

inline bool IsUtf8Name(const char* name) {
  return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// As nl_langinfo gives it, but "UTF-8" for the C and POSIX locales.
inline const char* Raw() {
  const char* name = nl_langinfo(CODESET);
  if (name == nullptr || *name == '\0' || std::strcmp(name, "ANSI_X3.4-1968") == 0) return "UTF-8";
  return name;
}

// The same with every spelling of UTF-8 as "UTF-8".
inline const char* Name() {
  const char* name = Raw();
  return IsUtf8Name(name) ? "UTF-8" : name;
}

}  // namespace locale_code_set
