// Checks of the settings dialog's fields. Each returns an empty text when the value is good,
// otherwise a message that says what is wrong and what to do. Texts are 8-bit.
#pragma once

#include <string>
#include <string_view>

namespace settings_checks {

// Leading and trailing blanks removed.
std::string Trimmed(std::string_view text);

std::string CheckDevice(std::string_view device);
std::string CheckBaud(std::string_view baud);
std::string CheckData(std::string_view data);
std::string CheckStop(std::string_view stop);
// Accepts N, E, O, M, S and None, Even, Odd, Mark, Space in any case.
std::string CheckParity(std::string_view parity);
// The single letter for a parity CheckParity accepts.
std::string ParityLetter(std::string_view parity);
std::string CheckDtrDsr(bool dtrDsr);

std::string CheckHost(std::string_view host);
// A port number 1..65535 or a TCP service name this system knows.
std::string CheckService(std::string_view service);

// A whole number in min..INT32_MAX; `*value` receives it when good.
std::string CheckInt(std::string_view field, std::string_view text, long min, long* value);
// A byte may be written as \x and two hex digits; a \x without them is refused.
std::string CheckEscapes(std::string_view field, std::string_view text);
std::string CheckDelimiterUse(bool useDelimiter, std::string_view delimiter);

}  // namespace settings_checks
