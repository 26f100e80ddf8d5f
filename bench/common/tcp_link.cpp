/*
 * Provides both ends of a loopback TCP connection: the constructor listens, a client connects to
 * port, and Accept takes the server end. The kernel completes the handshake through the listen
 * queue, so ConnectPlain can return before Accept runs on the same thread.
 */
#include "common/tcp_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/pty_link.h"

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

TcpLink::TcpLink() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose; getsockname then overwrites a with the real port.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    Die("cannot listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
}

TcpLink::~TcpLink() {
  if (server >= 0) close(server);
  close(listener);
}

void TcpLink::Accept() {
  server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (server < 0) Die("accept failed");
}

int TcpLink::ConnectPlain() const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("connect failed");
  // Set only after connect, which therefore waits for the connection instead of failing with
  // EINPROGRESS.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}
