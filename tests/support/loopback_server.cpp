/*
 * Opens a TCP socket bound to the loopback interface so that a test can play the far side of a
 * network connection. The constructor binds, optionally listens, and records the bound port, which
 * Service and FillAcceptQueue then use; on failure it leaves fd at -1. Accept has to succeed
 * before ResetPeer, since both work on the one peer descriptor. The destructor closes whichever of
 * the two descriptors is still open.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

LoopbackServer::LoopbackServer(int family, int backlog, bool listening, int fixedPort) {
  fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // As servers do, so that a restarted one gets its port back while old connections linger.
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage a{};
  socklen_t len = 0;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&a);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in->sin_port = htons(static_cast<uint16_t>(fixedPort));
    len = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    in6->sin6_port = htons(static_cast<uint16_t>(fixedPort));
    len = sizeof *in6;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      (listening && listen(fd, backlog) != 0)) {
    close(fd);
    fd = -1;
    return;
  }
  // With port 0 the kernel picks the number during bind, so it has to be read back here; a fixed
  // port simply comes back unchanged.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                 : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
}

LoopbackServer::~LoopbackServer() {
  if (peer >= 0) close(peer);
  if (fd >= 0) close(fd);
}

bool LoopbackServer::Accept() {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 2000) != 1) return false;
  peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  return peer >= 0;
}

void LoopbackServer::ResetPeer() {
  // Linger switched on with a zero timeout makes close drop unsent data and send RST instead of
  // FIN.
  const linger reset{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(peer);
  peer = -1;
}

std::u16string LoopbackServer::Service() const {
  const std::string s = std::to_string(port);
  return std::u16string(s.begin(), s.end());
}

std::vector<int> FillAcceptQueue(const LoopbackServer& server) {
  // On Linux a backlog of 0 still lets one completed connection wait, so several attempts are
  // needed to overfill the queue. The sockets are non-blocking because a blocking connect would
  // hang on the attempts that stay unanswered.
  std::vector<int> attempts;
  for (int i = 0; i < 4; ++i) {
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(server.port));
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    attempts.push_back(c);
  }
  usleep(50 * 1000);  // until the handshakes that can complete have
  return attempts;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    // send may take only part of the bytes, so the view shrinks by what was taken and the rest
    // goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
