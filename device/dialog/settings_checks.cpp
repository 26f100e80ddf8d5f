/*
 * Checks settings given as text and explains what is wrong with them. Each Check function returns
 * an empty string for an acceptable value and otherwise a message for the user. Most trim blanks
 * before judging but quote the text as it was typed. Numbers go through ParseNumber, which
 * enforces only an upper bound, so callers test the lower one themselves.
 */
#include "device/dialog/settings_checks.h"

#include <netdb.h>

#include <cctype>
#include <cstdint>

namespace settings_checks {
namespace {

std::string Quote(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool AllDigits(std::string_view text) {
  // Without this, empty text would pass the loop and be parsed as 0.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits only, at most `max`.
bool ParseNumber(std::string_view text, unsigned long long max, unsigned long long* value) {
  // Nineteen digits stay below 2^64, so the sum cannot wrap before it is compared with max.
  // Leading zeros count towards the limit.
  if (!AllDigits(text) || text.size() > 19) return false;
  unsigned long long v = 0;
  for (char c : text) v = v * 10 + static_cast<unsigned>(c - '0');
  if (v > max) return false;
  *value = v;
  return true;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative char values, hence the step through unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // For "  96 " first is 2 and last is 3, which gives a length of 2.
  return std::string(text.substr(first, last - first + 1));
}

std::string CheckDevice(std::string_view device) {
  if (Trimmed(device).empty()) {
    return "Device is empty. Pick a serial port from the list or type its path, such as "
           "/dev/ttyUSB0.";
  }
  return {};
}

std::string CheckBaud(std::string_view baud) {
  unsigned long long v = 0;
  // The limit still fits in 32 unsigned bits; zero passes ParseNumber and is refused here.
  if (!ParseNumber(Trimmed(baud), 4000000000ull, &v) || v == 0) {
    return "Baud " + Quote(baud) +
           " is not a valid baud rate. Pick a rate from the list or type a positive whole "
           "number, such as 9600 or 115200.";
  }
  return {};
}

std::string CheckData(std::string_view data) {
  unsigned long long v = 0;
  if (!ParseNumber(Trimmed(data), 8, &v) || v < 5) {
    return "Data " + Quote(data) + " is not a valid number of data bits. Use 5, 6, 7 or 8.";
  }
  return {};
}

std::string CheckStop(std::string_view stop) {
  unsigned long long v = 0;
  if (!ParseNumber(Trimmed(stop), 2, &v) || v < 1) {
    return "Stop " + Quote(stop) + " is not a valid number of stop bits. Use 1 or 2.";
  }
  return {};
}

// Accepts a full name or its first letter in either case: " even" and "e" both give "E", while
// "ev" gives an empty string, which CheckParity takes as invalid.
std::string ParityLetter(std::string_view parity) {
  const std::string p = Upper(Trimmed(parity));
  for (const char* name : {"NONE", "EVEN", "ODD", "MARK", "SPACE"}) {
    if (p == name || (p.size() == 1 && p[0] == name[0])) return std::string(1, name[0]);
  }
  return {};
}

std::string CheckParity(std::string_view parity) {
  if (ParityLetter(parity).empty()) {
    return "Parity " + Quote(parity) +
           " is not a valid parity. Use N (none), E (even), O (odd), M (mark) or S (space).";
  }
  return {};
}

std::string CheckDtrDsr(bool dtrDsr) {
  if (dtrDsr) {
    return "DTR/DSR handshake is switched on, but Linux serial ports have no DTR/DSR "
           "handshake. Switch it off and use RTS/CTS or XON/XOFF instead.";
  }
  return {};
}

std::string CheckHost(std::string_view host) {
  const std::string h = Trimmed(host);
  if (h.empty()) {
    return "Host is empty. Type the name or address of the computer to connect to, such as "
           "localhost or 192.168.1.20.";
  }
  // The ends are already trimmed, so only a blank inside the name is found here.
  if (h.find_first_of(" \t") != std::string::npos) {
    return "Host " + Quote(host) +
           " contains a blank. Type one host name or address, such as localhost.";
  }
  return {};
}

std::string CheckService(std::string_view service) {
  const std::string s = Trimmed(service);
  if (s.empty()) {
    return "Service is empty. Type the TCP port to connect to (1 to 65535), such as 4001, or "
           "a service name such as telnet.";
  }
  unsigned long long v = 0;
  // Text made only of digits is judged as a port and never looked up as a name, so "70000" gets
  // the message about the port range.
  if (AllDigits(s)) {
    if (!ParseNumber(s, 65535, &v) || v == 0) {
      return "Service " + Quote(service) + " is not a valid TCP port. Use 1 to 65535.";
    }
    return {};
  }
  if (getservbyname(s.c_str(), "tcp") == nullptr) {
    return "Service " + Quote(service) +
           " is neither a TCP port number nor a service name this system knows (see "
           "/etc/services). Type a port number from 1 to 65535.";
  }
  return {};
}

// Writes to value only on success, so a caller's earlier number survives a refused text. A sign is
// not a digit, so "-5" is refused whatever min is. The INT32_MAX limit makes both casts lossless.
std::string CheckInt(std::string_view field, std::string_view text, long min, long* value) {
  const std::string t = Trimmed(text);
  unsigned long long v = 0;
  if (!ParseNumber(t, INT32_MAX, &v) || static_cast<long long>(v) < min) {
    // A min of 1 reads "of at least 1.", a min of 0 reads "of 0 or more."
    std::string what = min > 0 ? " a whole number of at least " : " a whole number of ";
    return std::string(field) + " " + Quote(text) + " is not valid. Give" + what +
           std::to_string(min) + (min > 0 ? "." : " or more.");
  }
  *value = static_cast<long>(v);
  return {};
}

std::string CheckEscapes(std::string_view field, std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // A backslash not followed by x or X is ordinary text, as is one at the very end, which the
    // loop's bound leaves out.
    if (text[i] != '\\' || (text[i + 1] != 'x' && text[i + 1] != 'X')) continue;
    // For ab\x4 the backslash is at index 2 and the second digit would be at index 5, past the
    // end, so the message names position 3, counted from one.
    if (i + 3 >= text.size() || !IsHex(text[i + 2]) || !IsHex(text[i + 3])) {
      return std::string(field) + " " + Quote(text) + " has \\x at position " +
             std::to_string(i + 1) +
             " without two hex digits after it. Write a byte as \\x and two hex digits, such "
             "as \\x0d for carriage return.";
    }
    // Together with the loop's own step this passes all four characters of the escape.
    i += 3;
  }
  return {};
}

std::string CheckDelimiterUse(bool useDelimiter, std::string_view delimiter) {
  // The delimiter is not trimmed, because a blank or a tab can be a delimiter itself.
  if (useDelimiter && delimiter.empty()) {
    return "Use delimiter is on but Delimiter is empty. Type a delimiter such as \\x0d\\x0a, or "
           "switch Use delimiter off.";
  }
  return {};
}

}  // namespace settings_checks
