/*
 * Translates a Device's typed settings into the engine's raw ones. It reports no errors: numbers
 * become text or are clamped, and the engine judges the result. The visitor picks the overload for
 * the connection in use, which sets the I/O type and fills in the server fields, the line fields
 * or both; EngineSettingsFrom then adds blocks, timeout and logging.
 */
#include "device/engine/api/engine_settings_from.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/win/codepage.h"

namespace {

std::u16string Number(long long n) {
  return AnsiToWide(std::to_string(n));
}

int Clamped(long long n) {
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Every byte as \xHH, so that the engine's escape parser gives back exactly these bytes.
std::u16string Escaped(const std::string& bytes) {
  std::u16string out;
  for (unsigned char b : bytes) {
    // Room for a backslash, an x, two digits and the closing NUL, which is not appended: byte 10
    // becomes \x0a.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out.append(hex, hex + 4);
  }
  return out;
}

void LineFields(const porvane2::SerialLine& l, EngineSettings& e) {
  static constexpr char16_t kParity[] = u"NEOMS";
  e.baud = Number(l.baud);
  e.data = Number(l.data_bits);
  e.stop = Number(l.stop_bits);
  const auto p = static_cast<unsigned>(l.parity);
  // A parity outside the enum becomes '?', so the table is never read past its five letters; the
  // unsigned cast sends negative values there too.
  e.parity = std::u16string(1, p < 5 ? kParity[p] : u'?');
  e.xonXoff = l.xon_xoff;
  e.rtsCts = l.rts_cts;
  e.dtrDefault = l.dtr;
  e.rtsDefault = l.rts;
}

void ServerFields(const porvane2::TcpSettings& s, EngineSettings& e) {
  e.host = AnsiToWide(s.host);
  e.service = AnsiToWide(s.service);
}

struct ConnectionFields {
  EngineSettings& e;
  void operator()(const porvane2::SerialSettings& s) const {
    e.ioType = kIOTypeSerial;
    e.device = AnsiToWide(s.device);
    LineFields(s.line, e);
  }
  void operator()(const porvane2::TcpSettings& s) const {
    e.ioType = kIOTypeTcpClient;
    ServerFields(s, e);
  }
  void operator()(const porvane2::NetworkSerialSettings& s) const {
    e.ioType = kIOTypeNetworkSerial;
    ServerFields(s.server, e);
    LineFields(s.line, e);
  }
};

}  // namespace

EngineSettings EngineSettingsFrom(const porvane2::Settings& s,
                                  std::optional<std::chrono::milliseconds> timeout) {
  EngineSettings e;
  std::visit(ConnectionFields{e}, s.connection);
  // Device refuses more than INT_MAX itself, naming the value.
  e.noOfBytes = static_cast<int>(std::min<std::size_t>(s.blocks.max_bytes, INT_MAX));
  e.useDelimiter = !s.blocks.delimiter.empty();
  e.delimiter = Escaped(s.blocks.delimiter);
  e.includeDelimiter = s.blocks.include_delimiter;
  // No timeout means waiting without end, and the 0 below is then only a filler. A given timeout
  // of 0 stays finite.
  e.timeoutInfinite = !timeout;
  e.timeout = timeout ? Clamped(timeout->count()) : 0;
  e.sendKeyStrokes = false;
  e.autoReconnect = s.auto_reconnect;
  e.logFile = AnsiToWide(s.log_file);
  return e;
}
