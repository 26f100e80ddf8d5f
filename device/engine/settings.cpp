#include "device/engine/settings.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <climits>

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

}  // namespace

std::u16string Quoted(std::u16string_view value) {
  return u"\"" + std::u16string(value) + u"\"";
}

namespace {

// A number of data or stop bits: a whole number from `low` to `high`, which the message lists.
struct BitCount {
  int error;
  Setting setting;
  const char16_t* kind;
  unsigned low, high;
};

EngineError ParseBitCount(std::u16string_view text, const BitCount& rule, int& bits) {
  unsigned long long v = 0;
  if (ParseUnsigned(text, rule.high, v) && v >= rule.low) {
    bits = static_cast<int>(v);
    return Ok();
  }
  std::u16string choices;
  for (unsigned n = rule.low; n <= rule.high; ++n) {
    if (n > rule.low) choices += n < rule.high ? u", " : u" or ";
    choices += static_cast<char16_t>(u'0' + n);
  }
  return SettingError(rule.error, rule.setting,
                      Message(rule.setting) + u" " + Quoted(text) + u" is not a valid number of " +
                          rule.kind + u" bits. Use " + choices + u".");
}

}  // namespace

EngineError ParseBaud(std::u16string_view text, unsigned& baud) {
  unsigned long long v = 0;
  if (!ParseUnsigned(text, 4000000000ull, v) || v == 0) {
    return SettingError(engine_error::kBadBaud, Setting::baud,
                        Message(Setting::baud) + u" " + Quoted(text) +
                            u" is not a valid baud rate. Give a positive whole number such as "
                            u"9600 or 115200.");
  }
  baud = static_cast<unsigned>(v);
  return Ok();
}

EngineError ParseDataBits(std::u16string_view text, int& bits) {
  return ParseBitCount(text, {engine_error::kBadData, Setting::data, u"data", 5, 8}, bits);
}

EngineError ParseStopBits(std::u16string_view text, int& bits) {
  return ParseBitCount(text, {engine_error::kBadStop, Setting::stop, u"stop", 1, 2}, bits);
}

EngineError ParseParity(std::u16string_view text, Parity& parity) {
  static constexpr struct {
    const char16_t* name;
    Parity parity;
  } kNames[] = {{u"NONE", Parity::kNone},
                {u"EVEN", Parity::kEven},
                {u"ODD", Parity::kOdd},
                {u"MARK", Parity::kMark},
                {u"SPACE", Parity::kSpace}};
  const std::u16string p = Upper(text);
  for (const auto& n : kNames) {
    if (p == n.name || (p.size() == 1 && p[0] == n.name[0])) {
      parity = n.parity;
      return Ok();
    }
  }
  return SettingError(engine_error::kBadParity, Setting::parity,
                      Message(Setting::parity) + u" " + Quoted(text) +
                          u" is not a valid parity. Use N (none), E (even), O (odd), M (mark) or "
                          u"S (space).");
}

EngineError CheckDtrDsr(bool dtrDsr) {
  if (!dtrDsr) return Ok();
  return SettingError(engine_error::kDtrDsrUnsupported, Setting::dtrDsr,
                      Message(u"DTR/DSR handshake is switched on, but Linux serial ports have no "
                              u"DTR/DSR handshake. Switch ") +
                          Setting::dtrDsr + u" off and use " + Setting::rtsCts + u" or " +
                          Setting::xonXoff + u" instead.");
}

EngineError CheckSerialLine(const porvane2::SerialLine& line, SerialSettings& out) {
  // Each number as its text, so that a bad one is refused with the words of its setting's rule.
  static constexpr char16_t kParity[] = u"NEOMS";
  const auto parity = static_cast<unsigned>(line.parity);
  const char16_t p = parity < 5 ? kParity[parity] : u'?';
  const std::u16string baud = Widen(std::to_string(line.baud));
  const std::u16string data = Widen(std::to_string(line.data_bits));
  const std::u16string stop = Widen(std::to_string(line.stop_bits));
  SerialSettings r{
      .xonXoff = line.xon_xoff, .rtsCts = line.rts_cts, .dtrOn = line.dtr, .rtsOn = line.rts};
  if (EngineError e = ParseSerialLine({baud, data, stop, std::u16string_view(&p, 1)}, r)) return e;
  out = r;
  return Ok();
}

EngineError ParseSerialLine(const SerialLineTexts& texts, SerialSettings& out) {
  SerialSettings r = out;
  if (EngineError e = ParseBaud(texts.baud, r.baud)) return e;
  if (EngineError e = ParseDataBits(texts.data, r.dataBits)) return e;
  if (EngineError e = ParseStopBits(texts.stop, r.stopBits)) return e;
  if (EngineError e = ParseParity(texts.parity, r.parity)) return e;
  out = r;
  return Ok();
}

EngineError CheckHost(std::u16string_view host) {
  if (host.empty()) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message(u"No host is set for the TCP connection. Enter a host name or "
                                u"address in ") +
                            Setting::host + u".");
  }
  // The system's lookup would stop at a NUL and reach another host than the one shown.
  if (host.find(u'\0') != std::u16string_view::npos) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message(Setting::host) +
                            u" contains a NUL character. Enter a host name or address without "
                            u"it.");
  }
  if (host.find_first_of(u" \t") != std::u16string_view::npos) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message(Setting::host) + u" " + Quoted(host) +
                            u" contains a blank. Give one host name or address, such as "
                            u"localhost.");
  }
  return Ok();
}

EngineError CheckService(std::u16string_view service) {
  if (service.empty()) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(u"No service is set for the TCP connection. Enter a port number "
                                u"or service name in ") +
                            Setting::service + u".");
  }
  if (service.find(u'\0') != std::u16string_view::npos) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) +
                            u" contains a NUL character. Enter a port number or service name "
                            u"without it.");
  }
  unsigned long long port = 0;
  if (service.find_first_not_of(u"0123456789") == std::u16string_view::npos) {
    if (ParseUnsigned(service, 65535, port) && port > 0) return Ok();
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) + u" " + Quoted(service) +
                            u" is not a valid port. Give a port number from 1 to 65535 or a "
                            u"service name.");
  }
  if (getservbyname(WideToAnsi(service).c_str(), "tcp") == nullptr) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) + u" " + Quoted(service) +
                            u" is not a known service name (see /etc/services). Give a port "
                            u"number from 1 to 65535 instead.");
  }
  return Ok();
}

EngineError CheckNoOfBytes(int noOfBytes) {
  if (noOfBytes >= 1) return Ok();
  return SettingError(engine_error::kBadNoOfBytes, Setting::noOfBytes,
                      Message(Setting::noOfBytes) + u" " + Widen(std::to_string(noOfBytes)) +
                          u" is not a valid block size. Give at least 1.");
}

EngineError CheckTimeout(int timeoutMs, bool infinite) {
  if (infinite || timeoutMs >= 0) return Ok();
  return SettingError(engine_error::kBadTimeout, Setting::timeout,
                      Message(Setting::timeout) + u" " + Widen(std::to_string(timeoutMs)) +
                          u" ms is negative. Give 0 or more, or set " + Setting::timeoutInfinite +
                          u".");
}

EngineError CheckDelimiterUse(bool useDelimiter, std::string_view delimiterBytes) {
  if (!useDelimiter || !delimiterBytes.empty()) return Ok();
  return SettingError(engine_error::kBadEscape, Setting::delimiter,
                      Message(Setting::useDelimiter) + u" is on but " + Setting::delimiter +
                          u" is empty. Set a delimiter such as \\x0d\\x0a, or switch " +
                          Setting::useDelimiter + u" off.");
}

EngineError ParseEscapes(std::u16string_view text, Setting setting, std::string& bytes) {
  std::string out;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 >= text.size() || (text[i + 1] != u'x' && text[i + 1] != u'X')) {
      continue;
    }
    const int hi = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    const int lo = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
    if (hi < 0 || lo < 0) {
      return SettingError(engine_error::kBadEscape, setting,
                          Message(setting) + u" " + Quoted(text) + u" has \\x at position " +
                              Widen(std::to_string(i + 1)) +
                              u" without two hex digits after it. Write a byte as \\x and two "
                              u"hex digits, such as \\x0d for carriage return.");
    }
    AppendEncoded(CP_ACP, text.substr(runStart, i - runStart), out);
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 3;
    runStart = i + 1;
  }
  AppendEncoded(CP_ACP, text.substr(runStart), out);
  bytes = std::move(out);
  return Ok();
}

EngineError CheckTimeout(std::optional<std::chrono::milliseconds> timeout, int& ms) {
  ms = timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), INT_MIN, INT_MAX)) : -1;
  return timeout ? CheckTimeout(ms, false) : Ok();
}

EngineError CheckBlockSettings(const porvane2::BlockSettings& typed, BlockSettings& out) {
  if (typed.max_bytes == 0) return CheckNoOfBytes(0);
  BlockSettings r;
  if (EngineError e = CheckTimeout(typed.timeout, r.timeoutMs)) return e;
  r.delimiter = typed.delimiter;
  r.includeDelimiter = typed.include_delimiter;
  r.maxBytes = typed.max_bytes;
  out = std::move(r);
  return Ok();
}
