/*
 * Collects the device flags from a command line and turns them into the library's settings for one
 * target. Take is offered the next word by a subcommand's parser and fills the DeviceFlags fields;
 * SettingsFor later combines those fields with a parsed target, once per target, so several
 * targets can share one set of flags. WithFlagNames goes the other way and rewrites setting names
 * in the library's error texts as flags.
 */
#include "tools/cli/device_flags.h"

#include <climits>
#include <regex>

namespace cli {
namespace {

// The match is exact and case-sensitive: "even" is found, "Even" is refused.
porvane2::Parity ParseParity(const std::string& value) {
  static const std::pair<const char*, porvane2::Parity> kNames[] = {
      {"none", porvane2::Parity::none},
      {"even", porvane2::Parity::even},
      {"odd", porvane2::Parity::odd},
      {"mark", porvane2::Parity::mark},
      {"space", porvane2::Parity::space}};
  for (const auto& [name, parity] : kNames) {
    if (value == name) return parity;
  }
  throw UsageError("--parity \"" + value +
                   "\" is not a parity. Give none, even, odd, mark or space.");
}

// The upper bound of INT_MAX keeps a timeout within an int's range, and negative times are
// refused.
std::chrono::milliseconds Ms(const std::string& flag, const std::string& value) {
  return std::chrono::milliseconds(ParseNumber(flag, value, 0, INT_MAX));
}

}  // namespace

const char kDeviceFlagsHelp[] =
    "Device settings (serial ports and rfc2217:// targets; the others ignore the line's):\n"
    "  --baud N              speed (9600)\n"
    "  --data-bits 5..8      (8)\n"
    "  --parity P            none, even, odd, mark or space (none)\n"
    "  --stop-bits 1|2       (1)\n"
    "  --xon-xoff            software flow control\n"
    "  --rts-cts             hardware flow control\n"
    "  --dtr on|off          DTR once open (on)\n"
    "  --rts on|off          RTS once open (off)\n"
    "  --delimiter TEXT      a block ends at TEXT (escapes \\r \\n \\t \\0 \\\\ \\xHH)\n"
    "  --block-timeout MS    a block ends MS after its first byte (10)\n"
    "  --connect-timeout MS  for HOST:PORT and rfc2217:// targets (3000)\n"
    "  --code-page NAME      the device's character set, for text on a terminal (iconv names)\n"
    "  --reconnect           wait for an unplugged device or a gone server, then go on\n"
    "  --log FILE            every byte received and sent, in hex and text, to FILE\n";

bool DeviceFlags::Take(Arguments& args) {
  if (args.Done()) return false;
  const std::string flag = args.Peek();
  // These three take no value, so they are settled before the Value calls, which would demand or
  // consume one. "--reconnect=yes" does not match and ends as not taken.
  if (flag == "--xon-xoff" || flag == "--rts-cts" || flag == "--reconnect") {
    args.Take();
    (flag == "--xon-xoff" ? line.xon_xoff : flag == "--rts-cts" ? line.rts_cts : reconnect) = true;
    return true;
  }
  // Value moves the cursor only when its flag matches, so the chain may try name after name on the
  // same word. When none fits, the word is still there for the caller to interpret.
  if (auto v = args.Value("--baud")) {
    // The range ends at UINT_MAX, so the cast to unsigned loses nothing.
    line.baud = static_cast<unsigned>(ParseNumber("--baud", *v, 1, UINT_MAX));
  } else if (auto v = args.Value("--data-bits")) {
    line.data_bits = static_cast<int>(ParseNumber("--data-bits", *v, 5, 8));
  } else if (auto v = args.Value("--parity")) {
    line.parity = ParseParity(*v);
  } else if (auto v = args.Value("--stop-bits")) {
    line.stop_bits = static_cast<int>(ParseNumber("--stop-bits", *v, 1, 2));
  } else if (auto v = args.Value("--dtr")) {
    line.dtr = ParseSwitch("--dtr", *v);
  } else if (auto v = args.Value("--rts")) {
    line.rts = ParseSwitch("--rts", *v);
  } else if (auto v = args.Value("--delimiter")) {
    blocks.delimiter = ParseEscapes("--delimiter", *v);
    blocks.include_delimiter = true;
  } else if (auto v = args.Value("--block-timeout")) {
    blocks.timeout = Ms("--block-timeout", *v);
    // Zero means no block timeout at all: "--block-timeout 0" leaves nullopt, while 10 stays 10
    // ms. --connect-timeout has no such rule and passes 0 on as a time of zero.
    if (*blocks.timeout == std::chrono::milliseconds::zero()) blocks.timeout.reset();
  } else if (auto v = args.Value("--connect-timeout")) {
    connect_timeout = Ms("--connect-timeout", *v);
  } else if (auto v = args.Value("--code-page")) {
    code_page = *v;
  } else if (auto v = args.Value("--log")) {
    log_file = *v;
  } else {
    return false;
  }
  return true;
}

// The connection is a variant, so at most one of the three branches applies. A TCP target gets the
// connect timeout but no line settings, a serial port the reverse, and a network serial port both.
// The rest is set for all kinds of target.
porvane2::Settings DeviceFlags::SettingsFor(const Target& target) const {
  porvane2::Settings s;
  s.connection = target.connection;
  if (auto* serial = std::get_if<porvane2::SerialSettings>(&s.connection)) serial->line = line;
  if (auto* tcp = std::get_if<porvane2::TcpSettings>(&s.connection)) {
    tcp->connect_timeout = connect_timeout;
  }
  if (auto* net = std::get_if<porvane2::NetworkSerialSettings>(&s.connection)) {
    net->line = line;
    net->server.connect_timeout = connect_timeout;
  }
  s.blocks = blocks;
  s.code_page = code_page;
  s.auto_reconnect = reconnect;
  s.log_file = log_file;
  return s;
}

// Matching is by case and whole words: the lower-case names are the library's settings, the
// capitalised ones the control's properties. "baud" and "parity" are also ordinary words, so they
// need a following space and quote, or for baud the start of the text: 'baud "0"' becomes '--baud
// "0"', but "at 9600 baud" stays.
std::string WithFlagNames(std::string text) {
  // The library's texts name a refused setting by its own name (baud, blocks.timeout); the
  // texts of what fails later on name the control's properties.
  static const std::pair<std::regex, const char*> kNames[] = {
      {std::regex(R"(\bthe TCP client \(IOType 1\))"), "a HOST:PORT target"},
      {std::regex(R"(\bconnect_timeout to std::nullopt\b)"), "--connect-timeout to none"},
      {std::regex(R"(\bblocks\.timeout to std::nullopt\b)"), "--block-timeout to none"},
      {std::regex(R"(\bbaud\b(?= ")|^baud\b)"), "--baud"},
      {std::regex(R"(\bdata_bits\b)"), "--data-bits"},
      {std::regex(R"(\bstop_bits\b)"), "--stop-bits"},
      {std::regex(R"(\bparity\b(?= "))"), "--parity"},
      {std::regex(R"(\bxon_xoff\b)"), "--xon-xoff"},
      {std::regex(R"(\brts_cts\b)"), "--rts-cts"},
      {std::regex(R"(\bconnect_timeout\b)"), "--connect-timeout"},
      {std::regex(R"(\bblocks\.timeout\b)"), "--block-timeout"},
      {std::regex(R"(\bblocks\.delimiter\b)"), "--delimiter"},
      {std::regex(R"(\bBaud\b)"), "--baud"},
      {std::regex(R"(\bDataBits\b)"), "--data-bits"},
      {std::regex(R"(\bStopBits\b)"), "--stop-bits"},
      {std::regex(R"(\bParity\b)"), "--parity"},
      {std::regex(R"(\bRTS/CTS\b)"), "--rts-cts"},
      {std::regex(R"(\bXON/XOFF\b)"), "--xon-xoff"},
      {std::regex(R"(\bLogFile\b)"), "--log"},
      {std::regex(R"(\bTimeout\b)"), "--connect-timeout"},
      {std::regex(R"(\bblocks\.max_bytes\b)"), "the block size"},
  };
  // The rules run in table order, each on the result of the one before. The phrases with "to
  // std::nullopt" must therefore precede the bare names: if connect_timeout were replaced first,
  // the longer pattern would no longer find its text.
  for (const auto& [name, flag] : kNames) text = std::regex_replace(text, name, flag);
  return text;
}

}  // namespace cli
