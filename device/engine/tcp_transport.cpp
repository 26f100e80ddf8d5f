// TCP clients: connected again after a vanish at the address the server had, without
// looking its name up again.
#include <sys/socket.h>

#include "device/engine/settings.h"
#include "device/engine/tcp_client.h"
#include "device/engine/transport.h"

namespace {

// Open is Reopen plus a record of the connection's name and the server's address, which
// WaitForReturn uses later. Reopen leaves that record alone, so it keeps describing the first
// connection.
class TcpClientTransport final : public Transport {
 public:
  explicit TcpClientTransport(const porvane2::TcpSettings& s)
      : host_(s.host), service_(s.service), timeout_(s.connect_timeout) {}

  EngineError Open(std::unique_ptr<Connection>& conn, std::string& early) override {
    if (EngineError e = Reopen(conn, early)) return e;
    name_ = conn->Name();
    peerSize_ = sizeof peer_;
    // The address can be missing, for instance when the server has already gone. That does not
    // fail Open: a size of 0 marks the address as unknown, and WaitForReturn chooses its way by
    // it.
    if (getpeername(conn->Fd(), reinterpret_cast<sockaddr*>(&peer_), &peerSize_) != 0) {
      peerSize_ = 0;
    }
    return Ok();
  }

  EngineError Reopen(std::unique_ptr<Connection>& conn, std::string&) override {
    int ms = 0;
    if (EngineError e = CheckTimeout(timeout_, ms)) return e;
    return TcpClient::Connect(host_, service_, ms, conn);
  }

  std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                              DeviceWaiter::Opener reopen,
                                              DeviceWaiter::Back back) override {
    // Without a known address the wait has to go through `reopen`; with one, WaitForTcp gets the
    // address itself and `reopen` is not used.
    if (peerSize_ == 0) return WaitByTrying(host, firstTry, std::move(reopen), std::move(back));
    return WaitForTcp(host, firstTry, reinterpret_cast<const sockaddr*>(&peer_), peerSize_, name_,
                      ConnectMs(), std::move(back));
  }

 private:
  int ConnectMs() const {
    int ms = 0;
    CheckTimeout(timeout_, ms);  // refused, it never opened
    return ms;
  }

  const std::string host_, service_;
  const std::optional<std::chrono::milliseconds> timeout_;
  std::string name_;         // how messages named the connection
  // Large enough for an IPv4 or an IPv6 address; peerSize_ holds the length in use.
  sockaddr_storage peer_{};  // the server's address
  socklen_t peerSize_ = 0;
};

}  // namespace

std::unique_ptr<Transport> NewTransport(const porvane2::TcpSettings& s) {
  return std::make_unique<TcpClientTransport>(s);
}
