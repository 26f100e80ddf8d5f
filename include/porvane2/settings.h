// What to open and how received bytes are cut into blocks: plain values, copied freely.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace porvane2 {

enum class Parity { none, even, odd, mark, space };

// A serial port: "ttyUSB0", "/dev/ttyUSB0", or "COM1" (which is /dev/ttyS0).
struct SerialSettings {
  std::string device;
  unsigned baud = 9600;
  int data_bits = 8;  // 5 to 8
  int stop_bits = 1;  // 1 or 2
  Parity parity = Parity::none;
  bool xon_xoff = false;
  bool rts_cts = false;
  bool dtr = true;  // the lines' state once open
  bool rts = false;
};

// A TCP client connection.
struct TcpSettings {
  std::string host;     // name or address
  std::string service;  // port number or service name
  // How long connecting may take; none: as long as the system tries.
  std::optional<std::chrono::milliseconds> connect_timeout = std::chrono::milliseconds(1000);
};

// How listening cuts the received bytes into blocks: a block ends after `max_bytes`, at the
// delimiter, or `timeout` after its first byte, whichever comes first.
struct BlockSettings {
  std::size_t max_bytes = 4096;  // 1 to INT_MAX
  std::string delimiter;         // bytes; empty: no cut at a delimiter. Read also ends at it.
  bool include_delimiter = false;
  std::optional<std::chrono::milliseconds> timeout;  // none: no cut by time
};

struct Settings {
  std::variant<SerialSettings, TcpSettings> connection;
  BlockSettings blocks;
  // The character set of the device's text for read_text and write_text, as iconv names it
  // ("ISO-8859-15", "CP1252", "UTF-8"); empty: that of the locale (LC_CTYPE).
  std::string code_page;
};

}  // namespace porvane2
