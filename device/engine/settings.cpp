/*
 * Turns settings into values the device code can use, or into an error that carries the setting
 * concerned and a message for the user. Text goes through the Parse functions, which write their
 * result only once the whole input has passed, so a refused value leaves the caller's variable as
 * it was. A typed serial line is turned back into text and sent through ParseSerialLine, so typed
 * and textual settings meet the same rules and the same wording. Block settings are checked as
 * numbers and copied. No state is kept between calls.
 */
#include "device/engine/settings.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "device/engine/locale_text.h"

namespace {

// Takes ASCII digits only, so signs, blanks and empty text fail, while leading zeros pass within
// the 20 characters. The limit is tested after each digit, which keeps `v` small enough not to
// overflow for the limits used here: "70000" against 65535 grows 7, 70, 700, 7000, 70000 and fails
// at the last step.
bool ParseUnsigned(std::string_view text, unsigned long long max, unsigned long long& value) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > max) return false;
  }
  value = v;
  return true;
}

// Changes ASCII letters alone and ignores the locale, so the bytes of other UTF-8 characters stay
// as they are.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  }
  return out;
}

// The UTF-16 units of UTF-8 text: a position counts as the text's editors count it.
std::size_t Utf16Units(std::string_view utf8) {
  // Continuation bytes (10xxxxxx) add nothing. A two-byte letter such as é counts 1; a four-byte
  // emoji counts 2, both from its first byte.
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;  // a character starts
    if (b >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

namespace {

// A number of data or stop bits: a whole number from `low` to `high`, which the message lists.
struct BitCount {
  int error;
  Setting setting;
  const char* kind;
  // Both ends are allowed values. `high` must stay below 10, because the message builds each
  // choice from a single digit.
  unsigned low, high;
};

// The upper limit is enforced while parsing and the lower one afterwards; `bits` is set only when
// both hold.
EngineError ParseBitCount(std::string_view text, const BitCount& rule, int& bits) {
  unsigned long long v = 0;
  if (ParseUnsigned(text, rule.high, v) && v >= rule.low) {
    bits = static_cast<int>(v);
    return Ok();
  }
  std::string choices;
  for (unsigned n = rule.low; n <= rule.high; ++n) {
    // The last choice is joined with "or", the earlier ones with commas: 5 to 8 gives "5, 6, 7 or
    // 8", and 1 to 2 gives "1 or 2".
    if (n > rule.low) choices += n < rule.high ? ", " : " or ";
    choices += static_cast<char>('0' + n);
  }
  return SettingError(rule.error, rule.setting,
                      Message(rule.setting) + " " + Quoted(text) + " is not a valid number of " +
                          rule.kind + " bits. Use " + choices + ".");
}

}  // namespace

EngineError ParseBaud(std::string_view text, unsigned& baud) {
  unsigned long long v = 0;
  // The limit fits a 32-bit unsigned, so the cast below loses nothing. Zero parses as a number and
  // has to be refused separately.
  if (!ParseUnsigned(text, 4000000000ull, v) || v == 0) {
    return SettingError(engine_error::kBadBaud, Setting::baud,
                        Message(Setting::baud) + " " + Quoted(text) +
                            " is not a valid baud rate. Give a positive whole number such as "
                            "9600 or 115200.");
  }
  baud = static_cast<unsigned>(v);
  return Ok();
}

EngineError ParseDataBits(std::string_view text, int& bits) {
  return ParseBitCount(text, {engine_error::kBadData, Setting::data, "data", 5, 8}, bits);
}

EngineError ParseStopBits(std::string_view text, int& bits) {
  return ParseBitCount(text, {engine_error::kBadStop, Setting::stop, "stop", 1, 2}, bits);
}

EngineError ParseParity(std::string_view text, porvane2::Parity& parity) {
  static constexpr struct {
    const char* name;
    porvane2::Parity parity;
  } kNames[] = {{"NONE", porvane2::Parity::none},
                {"EVEN", porvane2::Parity::even},
                {"ODD", porvane2::Parity::odd},
                {"MARK", porvane2::Parity::mark},
                {"SPACE", porvane2::Parity::space}};
  const std::string p = Upper(text);
  for (const auto& n : kNames) {
    // Either the full name or its first letter matches, nothing between: "e" and "Even" pass, "ev"
    // does not. The five first letters differ, so the order of the table doesn't matter. The size
    // test also keeps empty text from matching.
    if (p == n.name || (p.size() == 1 && p[0] == n.name[0])) {
      parity = n.parity;
      return Ok();
    }
  }
  return SettingError(engine_error::kBadParity, Setting::parity,
                      Message(Setting::parity) + " " + Quoted(text) +
                          " is not a valid parity. Use N (none), E (even), O (odd), M (mark) or "
                          "S (space).");
}

EngineError CheckDtrDsr(bool dtrDsr) {
  if (!dtrDsr) return Ok();
  return SettingError(engine_error::kDtrDsrUnsupported, Setting::dtrDsr,
                      Message("DTR/DSR handshake is switched on, but Linux serial ports have no "
                              "DTR/DSR handshake. Switch ") +
                          Setting::dtrDsr + " off and use " + Setting::rtsCts + " or " +
                          Setting::xonXoff + " instead.");
}

EngineError CheckSerialLine(const porvane2::SerialLine& line) {
  // Each number as its text, so that a bad one is refused with the words of its setting's rule.
  static constexpr char kParity[] = "NEOMS";
  // As unsigned, a negative or unlisted enumerator becomes a number outside the table and yields
  // '?', which ParseParity refuses. The letters of `kParity` must follow the numeric order of the
  // enumerators.
  const auto parity = static_cast<unsigned>(line.parity);
  const char p = parity < 5 ? kParity[parity] : '?';
  const std::string baud = std::to_string(line.baud);
  const std::string data = std::to_string(line.data_bits);
  const std::string stop = std::to_string(line.stop_bits);
  // Only the verdict counts; the parsed copy is dropped. The strings above must outlive the call,
  // since the texts passed are views into them.
  porvane2::SerialLine parsed;
  return ParseSerialLine({baud, data, stop, std::string_view(&p, 1)}, parsed);
}

EngineError ParseSerialLine(const SerialLineTexts& texts, porvane2::SerialLine& out) {
  // Works on a copy, so a failure in a later field cannot leave `out` half changed. Starting from
  // `out` keeps the fields that have no text here.
  porvane2::SerialLine r = out;
  if (EngineError e = ParseBaud(texts.baud, r.baud)) return e;
  if (EngineError e = ParseDataBits(texts.data, r.data_bits)) return e;
  if (EngineError e = ParseStopBits(texts.stop, r.stop_bits)) return e;
  if (EngineError e = ParseParity(texts.parity, r.parity)) return e;
  out = r;
  return Ok();
}

// Judges the form of the text only; no name is looked up, so a host that passes may still not
// exist.
EngineError CheckHost(std::string_view host) {
  if (host.empty()) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message("No host is set for the TCP connection. Enter a host name or "
                                "address in ") +
                            Setting::host + ".");
  }
  // The system's lookup would stop at a NUL and reach another host than the one shown.
  if (host.find('\0') != std::string_view::npos) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message(Setting::host) +
                            " contains a NUL character. Enter a host name or address without "
                            "it.");
  }
  if (host.find_first_of(" \t") != std::string_view::npos) {
    return SettingError(engine_error::kBadHost, Setting::host,
                        Message(Setting::host) + " " + QuotedLocaleText(host) +
                            " contains a blank. Give one host name or address, such as "
                            "localhost.");
  }
  return Ok();
}

EngineError CheckService(std::string_view service) {
  if (service.empty()) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message("No service is set for the TCP connection. Enter a port number "
                                "or service name in ") +
                            Setting::service + ".");
  }
  if (service.find('\0') != std::string_view::npos) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) +
                            " contains a NUL character. Enter a port number or service name "
                            "without it.");
  }
  unsigned long long port = 0;
  // Text made of digits alone is settled here and never looked up as a name: "80" passes, "0" and
  // "65536" are refused. Something like "80a" goes on to the lookup.
  if (service.find_first_not_of("0123456789") == std::string_view::npos) {
    if (ParseUnsigned(service, 65535, port) && port > 0) return Ok();
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) + " " + QuotedLocaleText(service) +
                            " is not a valid port. Give a port number from 1 to 65535 or a "
                            "service name.");
  }
  // The lookup needs a terminated string, hence the copy; the NUL test above ensures that all of
  // the text is compared.
  if (getservbyname(std::string(service).c_str(), "tcp") == nullptr) {
    return SettingError(engine_error::kBadService, Setting::service,
                        Message(Setting::service) + " " + QuotedLocaleText(service) +
                            " is not a known service name (see /etc/services). Give a port "
                            "number from 1 to 65535 instead.");
  }
  return Ok();
}

EngineError CheckNoOfBytes(int noOfBytes) {
  if (noOfBytes >= 1) return Ok();
  return SettingError(engine_error::kBadNoOfBytes, Setting::noOfBytes,
                      Message(Setting::noOfBytes) + " " + std::to_string(noOfBytes) +
                          " is not a valid block size. Give at least 1.");
}

EngineError CheckTimeout(int timeoutMs, bool infinite) {
  if (infinite || timeoutMs >= 0) return Ok();
  return SettingError(engine_error::kBadTimeout, Setting::timeout,
                      Message(Setting::timeout) + " " + std::to_string(timeoutMs) +
                          " ms is negative. Give 0 or more, or set " + Setting::timeoutInfinite +
                          ".");
}

// Counts decoded bytes, so a delimiter written as \x00 is one byte long and not empty.
EngineError CheckDelimiterUse(bool useDelimiter, std::string_view delimiterBytes) {
  if (!useDelimiter || !delimiterBytes.empty()) return Ok();
  return SettingError(engine_error::kBadEscape, Setting::delimiter,
                      Message(Setting::useDelimiter) + " is on but " + Setting::delimiter +
                          " is empty. Set a delimiter such as \\x0d\\x0a, or switch " +
                          Setting::useDelimiter + " off.");
}

EngineError ParseEscapes(std::string_view text, Setting setting, std::string& bytes,
                         TextBytes encode) {
  std::string out;
  // Plain text is handed over in whole runs, so an encoder sees complete characters: a run ends at
  // a backslash, which is never part of a multi-byte UTF-8 sequence.
  const auto appendRun = [&](std::string_view run) {
    if (encode) {
      encode(run, out);
    } else {
      out += run;
    }
  };
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash without an x after it, or at the very end, is ordinary text. Doubling it does
    // not escape it: \\x41 gives one backslash and then the byte 0x41.
    if (text[i] != '\\' || i + 1 >= text.size() || (text[i + 1] != 'x' && text[i + 1] != 'X')) {
      continue;
    }
    const int hi = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    const int lo = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
    if (hi < 0 || lo < 0) {
      // The position counts from 1 in UTF-16 units: in é\xZZ the backslash is at byte offset 2 but
      // is reported as position 2, after one unit.
      return SettingError(engine_error::kBadEscape, setting,
                          Message(setting) + " " + Quoted(text) + " has \\x at position " +
                              std::to_string(Utf16Units(text.substr(0, i)) + 1) +
                              " without two hex digits after it. Write a byte as \\x and two "
                              "hex digits, such as \\x0d for carriage return.");
    }
    // The text before the escape must go out first to keep the order. The escaped byte itself
    // bypasses `encode`, so it arrives exactly as written. For A\x0dB this appends "A", then 0 *
    // 16 + 13 = 13, and the next run starts at index 5, the "B".
    appendRun(text.substr(runStart, i - runStart));
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Three here and one from the loop step over the four characters of the escape.
    i += 3;
    runStart = i + 1;
  }
  appendRun(text.substr(runStart));
  bytes = std::move(out);
  return Ok();
}

EngineError CheckTimeout(std::optional<std::chrono::milliseconds> timeout, int& ms) {
  // Clamping keeps the sign through the narrowing: 3000000000 ms becomes INT_MAX, and a hugely
  // negative value stays negative and is refused. `ms` is written even then. A missing timeout
  // gives -1 and passes, whereas a given -1 ms fails.
  ms = timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), INT_MIN, INT_MAX)) : -1;
  return timeout ? CheckTimeout(ms, false) : Ok();
}

EngineError CheckBlockSettings(const porvane2::BlockSettings& typed, BlockSettings& out) {
  // Called with 0 to obtain its refusal, so the message matches the one for an untyped block size.
  if (typed.max_bytes == 0) return CheckNoOfBytes(0);
  BlockSettings r;
  if (EngineError e = CheckTimeout(typed.timeout, r.timeoutMs)) return e;
  r.delimiter = typed.delimiter;
  r.includeDelimiter = typed.include_delimiter;
  r.maxBytes = typed.max_bytes;
  // Reached only after both checks, so `out` keeps its former settings on an error.
  out = std::move(r);
  return Ok();
}
