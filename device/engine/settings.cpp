#include "device/engine/settings.h"

#include <cctype>

#include "platform/win/codepage.h"

namespace {

bool ParseUnsigned(std::u16string_view text, unsigned long long max, unsigned long long& value) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
    if (v > max) return false;
  }
  value = v;
  return true;
}

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  }
  return out;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendAnsi(std::u16string_view wide, std::string& bytes) {
  if (wide.empty()) return;
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return;
  const std::size_t at = bytes.size();
  bytes.resize(at + n);
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data() + at, n,
                      nullptr, nullptr);
}

}  // namespace

std::u16string Quoted(std::u16string_view value) {
  return u"\"" + std::u16string(value) + u"\"";
}

EngineError ParseSerialSettings(const EngineSettings& s, SerialSettings& out) {
  SerialSettings r;
  unsigned long long v = 0;
  if (!ParseUnsigned(s.baud, 4000000000ull, v) || v == 0) {
    return MakeError(engine_error::kBadBaud,
                     u"Baud " + Quoted(s.baud) +
                         u" is not a valid baud rate. Give a positive whole number such as 9600 "
                         u"or 115200.");
  }
  r.baud = static_cast<unsigned>(v);
  if (!ParseUnsigned(s.data, 8, v) || v < 5) {
    return MakeError(engine_error::kBadData, u"Data " + Quoted(s.data) +
                                                 u" is not a valid number of data bits. Use 5, "
                                                 u"6, 7 or 8.");
  }
  r.dataBits = static_cast<int>(v);
  if (!ParseUnsigned(s.stop, 2, v) || v < 1) {
    return MakeError(engine_error::kBadStop, u"Stop " + Quoted(s.stop) +
                                                 u" is not a valid number of stop bits. Use 1 "
                                                 u"or 2.");
  }
  r.stopBits = static_cast<int>(v);
  const std::u16string p = Upper(s.parity);
  if (p == u"N" || p == u"NONE") {
    r.parity = Parity::kNone;
  } else if (p == u"E" || p == u"EVEN") {
    r.parity = Parity::kEven;
  } else if (p == u"O" || p == u"ODD") {
    r.parity = Parity::kOdd;
  } else if (p == u"M" || p == u"MARK") {
    r.parity = Parity::kMark;
  } else if (p == u"S" || p == u"SPACE") {
    r.parity = Parity::kSpace;
  } else {
    return MakeError(engine_error::kBadParity,
                     u"Parity " + Quoted(s.parity) +
                         u" is not a valid parity. Use N (none), E (even), O (odd), M (mark) or S "
                         u"(space).");
  }
  if (s.dtrDsr) {
    return MakeError(engine_error::kDtrDsrUnsupported,
                     u"DTR/DSR handshake is switched on, but Linux serial ports have no DTR/DSR "
                     u"handshake. Switch DTRDSR off and use RTS/CTS or XON/XOFF instead.");
  }
  r.xonXoff = s.xonXoff;
  r.rtsCts = s.rtsCts;
  r.dtrOn = s.dtrDefault;
  r.rtsOn = s.rtsDefault;
  out = r;
  return Ok();
}

EngineError ParseEscapes(std::u16string_view text, std::string_view settingName,
                         std::string& bytes) {
  std::string out;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 >= text.size() || (text[i + 1] != u'x' && text[i + 1] != u'X')) {
      continue;
    }
    const int hi = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    const int lo = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
    if (hi < 0 || lo < 0) {
      return MakeError(engine_error::kBadEscape,
                       Widen(settingName) + u" " + Quoted(text) + u" has \\x at position " +
                           Widen(std::to_string(i + 1)) +
                           u" without two hex digits after it. Write a byte as \\x and two hex "
                           u"digits, such as \\x0d for carriage return.");
    }
    AppendAnsi(text.substr(runStart, i - runStart), out);
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 3;
    runStart = i + 1;
  }
  AppendAnsi(text.substr(runStart), out);
  bytes = std::move(out);
  return Ok();
}

EngineError ParseBlockSettings(const EngineSettings& s, BlockSettings& out) {
  BlockSettings r;
  if (s.useDelimiter) {
    if (EngineError e = ParseEscapes(s.delimiter, "Delimiter", r.delimiter)) return e;
    if (r.delimiter.empty()) {
      return MakeError(engine_error::kBadEscape,
                       u"UseDelimiter is on but Delimiter is empty. Set a delimiter such as "
                       u"\\x0d\\x0a, or switch UseDelimiter off.");
    }
  }
  r.includeDelimiter = s.includeDelimiter;
  if (s.noOfBytes < 1) {
    return MakeError(engine_error::kBadNoOfBytes,
                     u"NoOfBytes " + Widen(std::to_string(s.noOfBytes)) +
                         u" is not a valid block size. Give at least 1.");
  }
  r.maxBytes = static_cast<std::size_t>(s.noOfBytes);
  if (s.timeout < 0) {
    return MakeError(engine_error::kBadTimeout, u"Timeout " + Widen(std::to_string(s.timeout)) +
                                                    u" ms is negative. Give 0 or more, or set "
                                                    u"Timeout_Infinite.");
  }
  r.timeoutMs = s.timeoutInfinite ? -1 : s.timeout;
  out = std::move(r);
  return Ok();
}
