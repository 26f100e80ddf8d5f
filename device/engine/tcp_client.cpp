/*
 * Turns a host and a service into a connected, non-blocking TCP socket, or into an error whose
 * text says what to change. Connect checks both values, fixes one deadline, has the name looked up
 * and then passes the addresses in turn to ConnectOne, which waits in poll for whatever time is
 * left. The first socket that connects goes to Adopt, which wraps it in a TcpClient that closes it
 * when destroyed. Because lookup and attempts share the deadline, a slow name server leaves less
 * time for connecting.
 */
#include "device/engine/tcp_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "device/engine/locale_text.h"
#include "device/engine/name_lookup.h"
#include "device/engine/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so that 0.3 ms left becomes 1 and poll still sleeps, where rounding down would give 0
// and report a timeout early. Past the deadline the result is 0, never negative, since a negative
// timeout would make poll wait without end.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// How long the kernel tries to connect before it gives up: the first SYN and
// net.ipv4.tcp_syn_retries more, each retry waiting twice as long as the one before (from 1 s,
// at most 120 s).
std::chrono::seconds SystemConnectLimit() {
  long retries = 6;  // the kernel's default
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/tcp_syn_retries", "r")) {
    if (std::fscanf(f, "%ld", &retries) != 1) retries = 6;
    std::fclose(f);
  }
  long total = 0;
  // With 6 retries the waits are 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127 s; a seventh retry adds 120
  // rather than 128, giving 247 s. The bound of 256 rounds keeps the loop short and the sum small
  // whatever number was read.
  for (long i = 0, wait = 1; i <= retries && i < 256; ++i, wait = std::min(wait * 2, 120L)) {
    total += wait;
  }
  return std::chrono::seconds(total);
}

// Connects one address; returns 0 and the descriptor, or the errno (ETIMEDOUT at the deadline).
int ConnectOne(const addrinfo& a, Clock::time_point deadline, int& fdOut) {
  // SOCK_NONBLOCK lets connect return at once with EINPROGRESS, so that the wait happens in poll,
  // where the deadline applies. The descriptor stays non-blocking for the life of the connection.
  const int fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return errno;
  int err = 0;
  if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    err = errno;
    // A connect interrupted by a signal goes on in the background, so EINTR is waited out like
    // EINPROGRESS instead of calling connect again. When poll itself is interrupted, err is
    // unchanged and the loop computes the remaining time anew, so signals do not lengthen the
    // wait.
    while (err == EINPROGRESS || err == EINTR) {
      pollfd p{fd, POLLOUT, 0};
      const int n = poll(&p, 1, RemainingMs(deadline));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        err = ETIMEDOUT;
        break;
      }
      // A writable socket only means that the attempt has ended; SO_ERROR tells how, and puts 0 in
      // err on success. If poll failed, getsockopt is not called, so errno is still poll's.
      socklen_t len = sizeof err;
      if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      break;
    }
  }
  if (err != 0) {
    close(fd);
    return err;
  }
  fdOut = fd;
  return 0;
}

}  // namespace

// `connection` is assigned only on success; on an error the caller's pointer is left as it was.
EngineError TcpClient::Connect(std::string_view host, std::string_view service, int timeoutMs,
                               std::unique_ptr<Connection>& connection) {
  if (EngineError e = CheckHost(host)) return e;
  if (EngineError e = CheckService(service)) return e;
  const std::string name = LocaleText(host) + ":" + LocaleText(service);
  const std::string h(host), s(service);
  const bool numeric = s.find_first_not_of("0123456789") == std::string::npos;

  // One deadline for the lookup and the connection. Without a timeout of the control's own the
  // wait is the system's: as long as it tries to reach a host, name lookup included.
  const Clock::time_point start = Clock::now();
  const bool infinite = timeoutMs < 0;
  const Clock::time_point deadline =
      start + (infinite ? SystemConnectLimit() + std::chrono::seconds(1)
                        : std::chrono::milliseconds(timeoutMs));
  // With a timeout set, this gives the configured number, not a measurement. Without one it gives
  // the time since `start` in whole seconds, cut down: 127.9 s reads "127 s".
  auto waited = [&] {
    if (!infinite) return std::to_string(timeoutMs) + " ms";
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    return std::to_string(took.count()) + " s";
  };
  const std::string raiseHint =
      infinite ? "switch Timeout_Infinite off and set a Timeout" : "raise Timeout";

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // A service of digits only, such as "502", is marked as a port number, so no service name is
  // looked up for it.
  hints.ai_flags = numeric ? AI_NUMERICSERV : 0;
  LookupResult found = LookUpAddresses(h, s, hints, deadline);
  // Every status but kDone returns from this switch, so rc below is read only for a lookup that
  // ran to its end.
  switch (found.status) {
    case LookupResult::Status::kDone:
      break;
    case LookupResult::Status::kLate:
      return MakeError(engine_error::kHostNotFound,
                       "Host " + QuotedLocaleText(host) + " could not be looked up within " +
                           waited() +
                           ": the name server did not answer. Check the network's name "
                           "server, give the host's address instead, or " +
                           raiseHint + ".");
    case LookupResult::Status::kTooMany:
      return MakeError(engine_error::kHostNotFound,
                       "Host " + QuotedLocaleText(host) +
                           " was not looked up: " + std::to_string(kMaxLateLookups) +
                           " earlier lookups are still waiting for a name server that does "
                           "not answer. Try again in a few seconds, or give the host's "
                           "address instead.");
    case LookupResult::Status::kNoThread:
      return MakeError(engine_error::kHostNotFound, "Host " + QuotedLocaleText(host) +
                                                        " could not be looked up (" +
                                                        SystemReason(found.err) + ").");
  }
  if (found.rc != 0) {
    if (found.rc == EAI_SERVICE) {
      return MakeError(engine_error::kBadService,
                       "Service " + QuotedLocaleText(service) +
                           " is not a known service name. Give a port number instead.");
    }
    // EAI_SYSTEM says only that a system call failed; the cause is the errno kept in found.err.
    // The other codes have a text of their own.
    const std::string reason =
        found.rc == EAI_SYSTEM ? SystemReason(found.err) : LocaleText(gai_strerror(found.rc));
    return MakeError(engine_error::kHostNotFound, "Host " + QuotedLocaleText(host) +
                                                      " was not found (" + reason +
                                                      "). Check the host name or address.");
  }

  int err = 0, fd = -1;
  // An address that is refused or unreachable gives way to the next: if an IPv6 address refuses
  // and an IPv4 one accepts, err ends as 0. A timeout stops the loop, because the addresses share
  // one deadline and the next would have no time left. If none connects, the message reports the
  // error of the last one tried.
  for (addrinfo* a = found.list.get(); a; a = a->ai_next) {
    err = ConnectOne(*a, deadline, fd);
    if (err == 0 || err == ETIMEDOUT) break;
  }
  found.list.reset();
  if (err == 0) {
    connection = Adopt(fd, name);
    return Ok();
  }
  const std::string reason = " (" + SystemReason(err) + ").";
  switch (err) {
    case ECONNREFUSED:
      return MakeError(engine_error::kConnectionRefused,
                       "The connection to " + name + " was refused" + reason +
                           " Check that the device or service is running and the port is "
                           "right.");
    case ETIMEDOUT:
      if (infinite) {
        return MakeError(engine_error::kConnectTimeout,
                         "No connection to " + name + " within " + waited() +
                             ", the time the system gives a connection attempt "
                             "(Timeout_Infinite is set, so the control sets no limit of its "
                             "own). Check that the host is reachable, or " +
                             raiseHint + ".");
      }
      return MakeError(engine_error::kConnectTimeout,
                       "No connection to " + name + " within " + waited() +
                           ". Check that the host is reachable, or raise Timeout.");
    default:
      return MakeError(engine_error::kConnectFailed,
                       "The connection to " + name + " failed" + reason +
                           " Check the network and the host address.");
  }
}

std::unique_ptr<Connection> TcpClient::Adopt(int fd, std::string name) {
  const int one = 1;
  // The result is not looked at: without the option the connection still works, but small writes
  // may be held back.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a device talks in small pieces
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TcpClient> c(new TcpClient);
  c->fd_ = fd;
  c->name_ = std::move(name);
  return c;
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) close(fd_);
}

// MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising SIGPIPE,
// which by default ends the process. On a non-blocking descriptor fewer than `size` bytes may be
// taken, or none with EAGAIN, so the caller has to keep the rest.
ssize_t TcpClient::Send(const char* bytes, std::size_t size) {
  return ::send(fd_, bytes, size, MSG_NOSIGNAL);
}
