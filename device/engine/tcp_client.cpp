#include "device/engine/tcp_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "device/engine/settings.h"
#include "platform/win/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Connects one address; returns 0 and the descriptor, or the errno (ETIMEDOUT at the deadline).
int ConnectOne(const addrinfo& a, bool limited, Clock::time_point deadline, int& fdOut) {
  const int fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return errno;
  int err = 0;
  if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    err = errno;
    while (err == EINPROGRESS || err == EINTR) {
      pollfd p{fd, POLLOUT, 0};
      const int n = poll(&p, 1, limited ? RemainingMs(deadline) : -1);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        err = ETIMEDOUT;
        break;
      }
      socklen_t len = sizeof err;
      if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      break;
    }
  }
  if (err != 0) {
    close(fd);
    return err;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a device talks in small pieces
  fdOut = fd;
  return 0;
}

}  // namespace

EngineError TcpClient::Connect(std::u16string_view host, std::u16string_view service, int timeoutMs,
                               std::unique_ptr<Connection>& connection) {
  if (host.empty()) {
    return MakeError(engine_error::kBadHost,
                     u"No host is set for the TCP connection. Enter a host name or address in "
                     u"Host.");
  }
  if (service.empty()) {
    return MakeError(engine_error::kBadService,
                     u"No service is set for the TCP connection to " + std::u16string(host) +
                         u". Enter a port number or service name in Service.");
  }
  // The system's lookup would stop at a NUL and reach another host than the one shown.
  if (host.find(u'\0') != std::u16string_view::npos) {
    return MakeError(engine_error::kBadHost,
                     u"Host contains a NUL character. Enter a host name or address without it.");
  }
  if (service.find(u'\0') != std::u16string_view::npos) {
    return MakeError(engine_error::kBadService,
                     u"Service contains a NUL character. Enter a port number or service name "
                     u"without it.");
  }
  const std::u16string name = std::u16string(host) + u":" + std::u16string(service);
  const std::string h = WideToAnsi(host), s = WideToAnsi(service);
  bool numeric = true;
  long port = 0;
  for (char c : s) {
    numeric = numeric && c >= '0' && c <= '9';
    if (numeric && port <= 65535) port = port * 10 + (c - '0');
  }
  if (numeric && (port < 1 || port > 65535)) {
    return MakeError(engine_error::kBadService, u"Service " + Quoted(service) +
                                                    u" is not a valid port. Give a port number "
                                                    u"from 1 to 65535 or a service name.");
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric ? AI_NUMERICSERV : 0;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(h.c_str(), s.c_str(), &hints, &list);
  if (rc != 0) {
    if (rc == EAI_SERVICE) {
      return MakeError(engine_error::kBadService,
                       u"Service " + Quoted(service) +
                           u" is not a known service name. Give a port number instead.");
    }
    const std::u16string reason = rc == EAI_SYSTEM ? SystemReason(errno) : Widen(gai_strerror(rc));
    return MakeError(engine_error::kHostNotFound, u"Host " + Quoted(host) + u" was not found (" +
                                                      reason +
                                                      u"). Check the host name or address.");
  }

  const bool limited = timeoutMs >= 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int err = 0, fd = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    err = ConnectOne(*a, limited, deadline, fd);
    if (err == 0 || err == ETIMEDOUT) break;
  }
  freeaddrinfo(list);
  if (err == 0) {
    std::unique_ptr<TcpClient> c(new TcpClient);
    c->fd_ = fd;
    c->name_ = name;
    connection = std::move(c);
    return Ok();
  }
  const std::u16string reason = u" (" + SystemReason(err) + u").";
  switch (err) {
    case ECONNREFUSED:
      return MakeError(engine_error::kConnectionRefused,
                       u"The connection to " + name + u" was refused" + reason +
                           u" Check that the device or service is running and the port is "
                           u"right.");
    case ETIMEDOUT:
      return MakeError(engine_error::kConnectTimeout,
                       u"No connection to " + name + u" within " +
                           Widen(std::to_string(timeoutMs)) +
                           u" ms. Check that the host is reachable, or raise Timeout.");
    default:
      return MakeError(engine_error::kConnectFailed,
                       u"The connection to " + name + u" failed" + reason +
                           u" Check the network and the host address.");
  }
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) close(fd_);
}

ssize_t TcpClient::Send(const char* bytes, std::size_t size) {
  return ::send(fd_, bytes, size, MSG_NOSIGNAL);
}
