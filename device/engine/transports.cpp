// The one list of the engine's transports: a new kind is its file, its alternative of the typed
// connection, and one line here.
#include <variant>

#include "device/engine/transport.h"

std::unique_ptr<Transport> NewTransport(const porvane2::TcpSettings& s);
std::unique_ptr<Transport> NewTransport(const porvane2::NetworkSerialSettings& s);
std::unique_ptr<Transport> NewTransport(const porvane2::SerialSettings& s);

std::unique_ptr<Transport> NewTransport(const TypedConnection& connection) {
  return std::visit([](const auto& s) { return NewTransport(s); }, connection);
}
