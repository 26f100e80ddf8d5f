// Network serial ports (RFC 2217): opened again after a vanish by trying at the
// back-off, each try with its negotiation, as Open does.
#include "device/engine/rfc2217_client.h"
#include "device/engine/settings.h"
#include "device/engine/transport.h"

namespace {

// Holds copies of the settings, const for its whole life, so each later try uses the values the
// transport was made with.
class Rfc2217Transport final : public Transport {
 public:
  explicit Rfc2217Transport(const porvane2::NetworkSerialSettings& s)
      : host_(s.server.host),
        service_(s.server.service),
        timeout_(s.server.connect_timeout),
        line_(s.line) {}

  // An EngineError converts to true on failure, so the first refused setting ends the call before
  // any connection is tried.
  EngineError Open(std::unique_ptr<Connection>& conn, std::string& early) override {
    int ms = 0;
    if (EngineError e = CheckTimeout(timeout_, ms)) return e;
    if (EngineError e = CheckSerialLine(line_)) return e;
    return Rfc2217Client::Connect(host_, service_, line_, ms, conn, early);
  }

  EngineError Reopen(std::unique_ptr<Connection>& conn, std::string& early) override {
    return Open(conn, early);
  }

  // Waits purely by time, since a remote server has no local path to watch. The delay starts at
  // 500 ms and doubles up to 8000 ms; firstTry sets where it begins, so 3 means a first wait of
  // 4000 ms.
  std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                              DeviceWaiter::Opener reopen,
                                              DeviceWaiter::Back back) override {
    return WaitByTrying(host, firstTry, std::move(reopen), std::move(back));
  }

 private:
  const std::string host_, service_;
  const std::optional<std::chrono::milliseconds> timeout_;
  const porvane2::SerialLine line_;
};

}  // namespace

std::unique_ptr<Transport> NewTransport(const porvane2::NetworkSerialSettings& s) {
  return std::make_unique<Rfc2217Transport>(s);
}
