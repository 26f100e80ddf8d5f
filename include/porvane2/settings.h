// What to open and how received bytes are cut into blocks: plain values, copied freely.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace porvane2 {

enum class Parity { none, even, odd, mark, space };

// How a serial line runs, on a port of this machine or behind a network serial port's server.
struct SerialLine {
  unsigned baud = 9600;
  int data_bits = 8;  // 5 to 8
  int stop_bits = 1;  // 1 or 2
  Parity parity = Parity::none;
  bool xon_xoff = false;
  bool rts_cts = false;
  bool dtr = true;  // the lines' state once open
  bool rts = false;
};

// A serial port: "ttyUSB0", "/dev/ttyUSB0", or "COM1" (which is /dev/ttyS0).
struct SerialSettings {
  std::string device;
  SerialLine line{};
};

// A TCP client connection.
struct TcpSettings {
  std::string host;     // name or address
  std::string service;  // port number or service name
  // How long connecting may take; none: as long as the system tries.
  std::optional<std::chrono::milliseconds> connect_timeout = std::chrono::milliseconds(1000);
};

// A serial port behind a TCP server that speaks the network serial port protocol (RFC 2217, the
// Telnet COM-PORT-OPTION). Opening connects and sets the line up remotely, both within the
// server's connect_timeout; the server must confirm speed, format and flow control.
struct NetworkSerialSettings {
  TcpSettings server{};
  SerialLine line{};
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
  std::variant<SerialSettings, TcpSettings, NetworkSerialSettings> connection;
  BlockSettings blocks;
  // The character set of the device's text for read_text and write_text, as iconv names it
  // ("ISO-8859-15", "CP1252", "UTF-8"); empty: that of the locale (LC_CTYPE).
  std::string code_page;
  // A device opened with open() that is then disconnected (unplugged, the server gone) is
  // waited for and opened again with the settings of that open(): a serial port as soon as its
  // node is back, a server at a back-off of 0.5 s doubling up to 8 s. is_open() is false while
  // waiting; once it is back, listening goes on if it was on and on_reconnect runs. close(),
  // open() or configure() with this off end the waiting.
  bool auto_reconnect = false;
  // A file that gets every chunk received and sent from open() to close() (across reconnects),
  // one line per 16 bytes: local time, RX or TX, the offset in the chunk, the bytes in hex and
  // as text. Created readable by the user only; a symbolic link or another user's file is
  // refused. A log that cannot be opened or written goes to on_error (log_open_failed,
  // log_write_failed) while the data goes on. Empty: no log.
  std::string log_file;
};

}  // namespace porvane2
