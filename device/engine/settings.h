// Validation of the control's raw property values into what the device layer needs. Each check
// names the setting and the value it refused, so the user knows what to change.
#pragma once

#include <string>
#include <string_view>

#include "device/engine/engine.h"
#include "device/engine/errors.h"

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

// Backslash, x and two hex digits give one byte; every other character stands for itself,
// encoded in the ANSI code page. `settingName` is used in the error message.
EngineError ParseEscapes(std::u16string_view text, std::string_view settingName,
                         std::string& bytes);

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
