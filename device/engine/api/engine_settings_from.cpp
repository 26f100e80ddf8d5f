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
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out.append(hex, hex + 4);
  }
  return out;
}

struct ConnectionFields {
  EngineSettings& e;
  void operator()(const porvane2::SerialSettings& s) const {
    static constexpr char16_t kParity[] = u"NEOMS";
    e.ioType = kIOTypeSerial;
    e.device = AnsiToWide(s.device);
    e.baud = Number(s.baud);
    e.data = Number(s.data_bits);
    e.stop = Number(s.stop_bits);
    const auto p = static_cast<unsigned>(s.parity);
    e.parity = std::u16string(1, p < 5 ? kParity[p] : u'?');
    e.xonXoff = s.xon_xoff;
    e.rtsCts = s.rts_cts;
    e.dtrDefault = s.dtr;
    e.rtsDefault = s.rts;
  }
  void operator()(const porvane2::TcpSettings& s) const {
    e.ioType = kIOTypeTcpClient;
    e.host = AnsiToWide(s.host);
    e.service = AnsiToWide(s.service);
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
  e.timeoutInfinite = !timeout;
  e.timeout = timeout ? Clamped(timeout->count()) : 0;
  e.sendKeyStrokes = false;
  return e;
}
