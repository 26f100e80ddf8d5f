// TCP clients (IOType 1): connected again after a vanish at the address the server had, without
// looking its name up again.
#include <sys/socket.h>

#include "device/engine/settings.h"
#include "device/engine/tcp_client.h"
#include "device/engine/transport.h"

namespace {

class TcpClientTransport final : public Transport {
 public:
  explicit TcpClientTransport(const EngineSettings& s) : settings_(s) {}

  EngineError Open(std::unique_ptr<Connection>& conn, std::string& early) override {
    if (EngineError e = Reopen(conn, early)) return e;
    name_ = conn->Name();
    peerSize_ = sizeof peer_;
    if (getpeername(conn->Fd(), reinterpret_cast<sockaddr*>(&peer_), &peerSize_) != 0) {
      peerSize_ = 0;
    }
    return Ok();
  }

  EngineError Reopen(std::unique_ptr<Connection>& conn, std::string&) override {
    if (EngineError e = CheckTimeout(settings_.timeout, settings_.timeoutInfinite)) return e;
    return TcpClient::Connect(settings_.host, settings_.service, ConnectMs(), conn);
  }

  std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                              DeviceWaiter::Opener reopen,
                                              DeviceWaiter::Back back) override {
    if (peerSize_ == 0) return WaitByTrying(host, firstTry, std::move(reopen), std::move(back));
    return WaitForTcp(host, firstTry, reinterpret_cast<const sockaddr*>(&peer_), peerSize_, name_,
                      ConnectMs(), std::move(back));
  }

 private:
  int ConnectMs() const { return settings_.timeoutInfinite ? -1 : settings_.timeout; }

  const EngineSettings settings_;
  std::u16string name_;      // how messages named the connection
  sockaddr_storage peer_{};  // the server's address
  socklen_t peerSize_ = 0;
};

}  // namespace

const TransportKind& TcpTransport() {
  static constexpr TransportKind kind{kIOTypeTcpClient, "a TCP client",
                                      MakeTransport<TcpClientTransport>};
  return kind;
}
