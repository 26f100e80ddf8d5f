// Network serial ports (IOType 2, RFC 2217): opened again after a vanish by trying at the
// back-off, each try with its negotiation, as Open does.
#include "device/engine/rfc2217_client.h"
#include "device/engine/settings.h"
#include "device/engine/transport.h"

namespace {

class Rfc2217Transport final : public Transport {
 public:
  explicit Rfc2217Transport(const EngineSettings& s) : settings_(s) {}

  EngineError Open(std::unique_ptr<Connection>& conn, std::string& early) override {
    if (EngineError e = CheckTimeout(settings_.timeout, settings_.timeoutInfinite)) return e;
    SerialSettings ss;
    if (EngineError e = ParseSerialSettings(settings_, ss)) return e;
    return Rfc2217Client::Connect(settings_.host, settings_.service, ss,
                                  settings_.timeoutInfinite ? -1 : settings_.timeout, conn, early);
  }

  EngineError Reopen(std::unique_ptr<Connection>& conn, std::string& early) override {
    return Open(conn, early);
  }

  std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                              DeviceWaiter::Opener reopen,
                                              DeviceWaiter::Back back) override {
    return WaitByTrying(host, firstTry, std::move(reopen), std::move(back));
  }

 private:
  const EngineSettings settings_;
};

}  // namespace

const TransportKind& NetworkSerialTransport() {
  static constexpr TransportKind kind{kIOTypeNetworkSerial, "a network serial port (RFC 2217)",
                                      MakeTransport<Rfc2217Transport>};
  return kind;
}
