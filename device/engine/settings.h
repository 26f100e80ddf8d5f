// Validation of the control's raw property values into what the device layer needs. Each check
// names the setting and the value it refused, so the user knows what to change.
#pragma once

#include <string>
#include <string_view>

#include "device/engine/engine_settings.h"
#include "device/engine/errors.h"
#include "device/engine/message.h"

enum class Parity { kNone, kEven, kOdd, kMark, kSpace };

struct SerialSettings {
  unsigned baud = 9600;
  int dataBits = 8;
  int stopBits = 1;
  Parity parity = Parity::kNone;
  bool xonXoff = false, rtsCts = false;
  bool dtrOn = true, rtsOn = false;
};

EngineError ParseSerialSettings(const EngineSettings& s, SerialSettings& out);

// The rule of each setting, one at a time; the settings dialog asks the same ones, so what it
// accepts is what Open and StartListen accept. Each error names the setting and the value, and
// gives the setting as EngineError::setting.
EngineError ParseBaud(std::u16string_view text, unsigned& baud);
EngineError ParseDataBits(std::u16string_view text, int& bits);
EngineError ParseStopBits(std::u16string_view text, int& bits);
// N, E, O, M, S or None, Even, Odd, Mark, Space in any case.
EngineError ParseParity(std::u16string_view text, Parity& parity);
EngineError CheckDtrDsr(bool dtrDsr);
// A host name or address without blanks.
EngineError CheckHost(std::u16string_view host);
// A port number 1..65535 or a TCP service name this system knows.
EngineError CheckService(std::u16string_view service);
EngineError CheckNoOfBytes(int noOfBytes);
// A negative timeout is refused unless `infinite` (a connection then waits without limit).
EngineError CheckTimeout(int timeoutMs, bool infinite);
// `delimiterBytes` as ParseEscapes gives them.
EngineError CheckDelimiterUse(bool useDelimiter, std::string_view delimiterBytes);

// Backslash, x and two hex digits give one byte; every other character stands for itself,
// encoded in the ANSI code page. The error names `setting`.
EngineError ParseEscapes(std::u16string_view text, Setting setting, std::string& bytes);

// How received bytes are cut into blocks in listen mode.
struct BlockSettings {
  std::string delimiter;  // empty: no delimiter cut
  bool includeDelimiter = false;
  std::size_t maxBytes = 100;
  int timeoutMs = -1;  // -1: no time cut
};

EngineError ParseBlockSettings(const EngineSettings& s, BlockSettings& out);

// Quotes a setting's value for a message: "value".
std::u16string Quoted(std::u16string_view value);
