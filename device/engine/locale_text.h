// Text of the system in the locale's character set (LC_CTYPE), for the engine's UTF-8 messages:
// a path, a host or a service as it is given to the system, and the system's reasons
// (strerror). Each stays bytes where the system takes it; only its place in a message is UTF-8.
#pragma once

#include <string>
#include <string_view>

// `bytes` as UTF-8: as they are in a UTF-8 (or C) locale or when all ASCII, otherwise converted.
// A byte that is no character of the locale's set is kept as it is, so that the control, whose
// UTF-8 decoding makes such a byte its lone surrogate, shows the text as it was given.
std::string LocaleText(std::string_view bytes);

// LocaleText quoted for a message: "value".
std::string QuotedLocaleText(std::string_view bytes);
