/*
 * Plays the remote end of one TCP connection on a thread of its own. The constructor has the
 * socket listening before the thread starts, so a client may connect as soon as it returns. The
 * thread then accepts, answers the serial setup if asked to, sends the prepared bytes and waits
 * for the client to close. The destructor joins that thread, so the client has to close its
 * connection first. A failure ends the whole process through Die.
 */
#include "common/network_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/pty_link.h"
#include "device/engine/telnet.h"

namespace {

// A write may take fewer bytes than offered; the view then shrinks by what was taken and the loop
// goes on from there.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 64 * 1024));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("network peer: write failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Agrees to binary mode and the COM-PORT-OPTION, then confirms each setting as asked until the
// last one the client sends (the RTS line) has come.
void AnswerSetup(int fd) {
  using namespace telnet;
  WriteAll(fd,
           Negotiation(kWill, kBinary) + Negotiation(kDo, kBinary) + Negotiation(kDo, kComPort));
  Parser parser;
  std::size_t settings = 0;
  char buf[4096];
  // Counts commands, not reads: one read may bring several settings or part of one, which is why
  // the parser lives outside the loop.
  while (settings < 7) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) Die("network peer: the client went away during the setup");
    std::vector<Command> commands;
    parser.Feed(buf, static_cast<std::size_t>(n), buf, commands);
    for (const Command& c : commands) {
      if (c.verb != kSb || c.option != kComPort || c.payload.empty()) continue;
      ++settings;
      std::string answer = c.payload;
      // A reply carries the request's code plus 100, so 1 is answered with 101; the rest of the
      // payload goes back unchanged, which confirms the value asked for.
      answer[0] = static_cast<char>(answer[0] + 100);
      WriteAll(fd, Subnegotiation(kComPort, answer));
    }
  }
}

}  // namespace

NetworkPeer::NetworkPeer(bool networkSerial, std::string wire) : wire_(std::move(wire)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is still 0, so the kernel picks a free one, and getsockname reads it
  // back.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len)) {
    Die("network peer: no listening socket on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this, networkSerial] { Serve(networkSerial); });
}

NetworkPeer::~NetworkPeer() {
  if (thread_.joinable()) thread_.join();
  close(listener_);
}

std::u16string NetworkPeer::Service() const {
  const std::string s = std::to_string(port_);
  return std::u16string(s.begin(), s.end());
}

void NetworkPeer::Serve(bool networkSerial) {
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) Die("network peer: nobody connected");
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) Die("network peer: accept failed");
  if (networkSerial) AnswerSetup(fd);
  WriteAll(fd, wire_);
  // Kept open until the client has it all and closes.
  char buf[256];
  // Whatever the client still sends is read and dropped, since closing with unread input can reset
  // the connection and lose data on its way.
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}
