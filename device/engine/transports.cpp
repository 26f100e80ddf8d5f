// The one list of the engine's transports: a new kind is its file and one line here.
#include <algorithm>
#include <array>
#include <string>

#include "device/engine/message.h"
#include "device/engine/transport.h"

#define PORVANE_TRANSPORTS(X) \
  X(Tcp)                      \
  X(NetworkSerial)            \
  X(Serial)

#define PORVANE_DECLARE_TRANSPORT(name) const TransportKind& name##Transport();
PORVANE_TRANSPORTS(PORVANE_DECLARE_TRANSPORT)
#undef PORVANE_DECLARE_TRANSPORT

namespace {

#define PORVANE_LIST_TRANSPORT(name) &name##Transport,
constexpr std::array kTransports = {PORVANE_TRANSPORTS(PORVANE_LIST_TRANSPORT)};
#undef PORVANE_LIST_TRANSPORT

// "Use 1 for a TCP client, 2 for ... or 3 for a serial port.", by number.
std::u16string KindsOffered() {
  std::array<const TransportKind*, kTransports.size()> kinds;
  std::transform(kTransports.begin(), kTransports.end(), kinds.begin(),
                 [](auto f) { return &f(); });
  std::sort(kinds.begin(), kinds.end(), [](auto a, auto b) { return a->ioType < b->ioType; });
  std::string text = "Use ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += std::to_string(kinds[i]->ioType) + " for " + kinds[i]->use;
  }
  return Widen(text + ".");
}

}  // namespace

EngineError NewTransport(const EngineSettings& s, std::unique_ptr<Transport>& transport) {
  for (auto kind : kTransports) {
    if (kind().ioType != s.ioType) continue;
    transport = kind().make(s);
    return Ok();
  }
  return SettingError(engine_error::kBadIOType, Setting::ioType,
                      Message(Setting::ioType) + u" " + Widen(std::to_string(s.ioType)) +
                          u" is not supported. " + KindsOffered());
}
