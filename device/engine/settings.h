// The rules of the settings: those of each setting as UTF-8 text (the control's properties, the
// settings dialog's fields, converted at their edge), and the checks of the engine's typed settings
// (porvane2::Settings) into what the device layer needs. Each check names the setting and the value
// it refused, so the user knows what to change.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "device/engine/errors.h"
#include "device/engine/message.h"
#include "porvane2/settings.h"

// A serial line's speed, bits and parity as text, checked in that order by the rules below; the
// flow control and lines are left as they were in `out`.
struct SerialLineTexts {
  std::string_view baud, data, stop, parity;
};
EngineError ParseSerialLine(const SerialLineTexts& texts, porvane2::SerialLine& out);

// A typed serial line checked by the rules below (its numbers as their text), before the device
// layer takes it.
EngineError CheckSerialLine(const porvane2::SerialLine& line);

// The rule of each setting, one at a time; the settings dialog asks the same ones, so what it
// accepts is what Open and StartListen accept. Each error names the setting and the value, and
// gives the setting as EngineError::setting.
EngineError ParseBaud(std::string_view text, unsigned& baud);
EngineError ParseDataBits(std::string_view text, int& bits);
EngineError ParseStopBits(std::string_view text, int& bits);
// N, E, O, M, S or None, Even, Odd, Mark, Space in any case.
EngineError ParseParity(std::string_view text, porvane2::Parity& parity);
EngineError CheckDtrDsr(bool dtrDsr);
// A host name or address without blanks.
EngineError CheckHost(std::string_view host);
// A port number 1..65535 or a TCP service name this system knows.
EngineError CheckService(std::string_view service);
EngineError CheckNoOfBytes(int noOfBytes);
// A negative timeout is refused unless `infinite` (a connection then waits without limit).
EngineError CheckTimeout(int timeoutMs, bool infinite);
// The same for a typed timeout (none: without limit), as milliseconds (-1 for none), beyond
// INT_MAX clamped.
EngineError CheckTimeout(std::optional<std::chrono::milliseconds> timeout, int& ms);
// `delimiterBytes` as ParseEscapes gives them.
EngineError CheckDelimiterUse(bool useDelimiter, std::string_view delimiterBytes);

// How the text between escapes becomes bytes, appended to `out`.
using TextBytes = void (*)(std::string_view utf8, std::string& out);
// Backslash, x and two hex digits give one byte; every other character stands for itself, its
// UTF-8 as it is, or as `encode` gives it (the control: in the ANSI code page). The error names
// `setting`.
EngineError ParseEscapes(std::string_view text, Setting setting, std::string& bytes,
                         TextBytes encode = nullptr);

// How received bytes are cut into blocks in listen mode.
struct BlockSettings {
  std::size_t maxBytes = 100;
  int timeoutMs = -1;  // -1: no time cut
  bool includeDelimiter = false;
  std::string delimiter;  // empty: no delimiter cut
};

// Typed block settings checked: max_bytes at least 1, a timeout not negative.
EngineError CheckBlockSettings(const porvane2::BlockSettings& typed, BlockSettings& out);

// Quotes a setting's value for a message: "value".
std::string Quoted(std::string_view value);
