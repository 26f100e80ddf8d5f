/*
 * Turns the control's flat property values into the engine's typed settings. Each parser runs its
 * checks in a fixed order and returns the first error; an EngineError tests true on failure, so
 * `if (EngineError e = ...)` is the refusal path. ParseConnection picks the connection type by
 * IOType and combines the serial line and server helpers, while ParseBlocks covers listening.
 * TakeValidSettings repeats the block checks one by one, but skips a bad value instead of
 * stopping.
 */
#include "device/typed_settings.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device/engine/settings.h"
#include "device/engine_text.h"
#include "device/io_type.h"
#include "platform/win/codepage.h"

namespace {

// The flags are copied first and ParseSerialLine then works on the same local. `out` is assigned
// only after both checks pass, so a refusal leaves it as it was.
EngineError ParseLine(const ControlSettings& s, porvane2::SerialLine& out) {
  porvane2::SerialLine r{
      .xon_xoff = s.xonXoff, .rts_cts = s.rtsCts, .dtr = s.dtrDefault, .rts = s.rtsDefault};
  if (EngineError e = ParseSerialLine(
          {EngineText(s.baud), EngineText(s.data), EngineText(s.stop), EngineText(s.parity)}, r)) {
    return e;
  }
  if (EngineError e = CheckDtrDsr(s.dtrDsr)) return e;
  out = r;
  return Ok();
}

// The one Timeout is the connect timeout as well as the block timeout.
std::optional<std::chrono::milliseconds> Timeout(const ControlSettings& s) {
  // No value stands for waiting without limit, and the number in Timeout is then ignored.
  if (s.timeoutInfinite) return std::nullopt;
  return std::chrono::milliseconds(s.timeout);
}

EngineError ParseServer(const ControlSettings& s, porvane2::TcpSettings& out) {
  if (EngineError e = CheckTimeout(s.timeout, s.timeoutInfinite)) return e;
  out = {
      .host = SystemText(s.host), .service = SystemText(s.service), .connect_timeout = Timeout(s)};
  return Ok();
}

// How the IOType message offers the kinds, by number: "Use 1 for a TCP client, 2 for ... or 3
// for a serial port."
std::string KindsOffered() {
  std::vector<IOTypeKind> kinds(std::begin(kIOTypeKinds), std::end(kIOTypeKinds));
  std::sort(kinds.begin(), kinds.end(),
            [](const IOTypeKind& a, const IOTypeKind& b) { return a.number < b.number; });
  std::string text = "Use ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // With three kinds, i = 1 puts ", " before the second and i = 2, the last, puts " or ".
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += std::to_string(kinds[i].number) + " for " + kinds[i].named;
  }
  return text + ".";
}

}  // namespace

EngineError ParseConnection(const ControlSettings& s, porvane2::Settings& out) {
  switch (s.ioType) {
    case kIOTypeSerial: {
      porvane2::SerialSettings serial{.device = SystemText(s.device)};
      if (EngineError e = ParseLine(s, serial.line)) return e;
      // Stored only once the line has parsed, so a refused value leaves the previous connection in
      // `out`.
      out.connection = std::move(serial);
      return Ok();
    }
    case kIOTypeTcpClient: {
      porvane2::TcpSettings tcp;
      if (EngineError e = ParseServer(s, tcp)) return e;
      out.connection = std::move(tcp);
      return Ok();
    }
    case kIOTypeNetworkSerial: {
      porvane2::NetworkSerialSettings net;
      if (EngineError e = ParseServer(s, net.server)) return e;
      if (EngineError e = ParseLine(s, net.line)) return e;
      out.connection = std::move(net);
      return Ok();
    }
    default:
      return SettingError(engine_error::kBadIOType, Setting::ioType,
                          Message(Setting::ioType) + " " + std::to_string(s.ioType) +
                              " is not supported. " + KindsOffered());
  }
}

EngineError ParseReadDelimiter(const ControlSettings& s, std::string& delimiter) {
  // Cleared first, so that without UseDelimiter the caller gets an empty delimiter and success,
  // whatever Delimiter holds.
  delimiter.clear();
  if (!s.useDelimiter) return Ok();
  return ParseEscapes(EngineText(s.delimiter), Setting::delimiter, delimiter, AppendAnsi);
}

EngineError ParseBlocks(const ControlSettings& s, porvane2::BlockSettings& out) {
  porvane2::BlockSettings r;
  if (EngineError e = ParseReadDelimiter(s, r.delimiter)) return e;
  if (EngineError e = CheckDelimiterUse(s.useDelimiter, r.delimiter)) return e;
  r.include_delimiter = s.includeDelimiter;
  if (EngineError e = CheckNoOfBytes(s.noOfBytes)) return e;
  // Cast only after the check, because a negative int would become a huge size_t.
  r.max_bytes = static_cast<std::size_t>(s.noOfBytes);
  // Refused even with Timeout_Infinite set, as StartListen always has.
  if (EngineError e = CheckTimeout(s.timeout, false)) return e;
  // Timeout_Infinite still counts here: the number had to pass the check, but the block then gets
  // no time limit.
  r.timeout = Timeout(s);
  out = std::move(r);
  return Ok();
}

void TakeValidSettings(const ControlSettings& s, porvane2::Settings& out) {
  porvane2::BlockSettings& b = out.blocks;
  // Parsed into a local so that a bad Delimiter cannot disturb the old one. With UseDelimiter off
  // the parse succeeds empty, which removes the old delimiter.
  if (std::string delimiter; !ParseReadDelimiter(s, delimiter)) b.delimiter = std::move(delimiter);
  b.include_delimiter = s.includeDelimiter;
  if (!CheckNoOfBytes(s.noOfBytes)) b.max_bytes = static_cast<std::size_t>(s.noOfBytes);
  if (!CheckTimeout(s.timeout, s.timeoutInfinite)) b.timeout = Timeout(s);
  out.auto_reconnect = s.autoReconnect;
  out.log_file = WideToAnsi(s.logFile);
}
