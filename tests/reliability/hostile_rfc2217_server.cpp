/*
 * Plays one scripted peer for a single connection, on a thread that the constructor starts. Run
 * accepts, follows the script of the chosen behaviour and then idles with the socket open until
 * the destructor sets stop_. Agree and Flood wait in polls of 20 ms so that they see stop_ soon,
 * and go_ holds back the storm that follows a finished setup.
 */
#include "hostile_rfc2217_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "device/engine/telnet.h"

namespace {

using namespace telnet;

// An option the client refuses: each WILL of it gets a DONT back.
constexpr std::uint8_t kRefusedOption = 99;

// `unit` repeated to about 64 KiB.
std::string Repeated(const std::string& unit) {
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += unit;
  return chunk;
}

}  // namespace

HostileRfc2217Server::HostileRfc2217Server(Behaviour behaviour)
    : thread_([this, behaviour] { Run(behaviour); }) {}

HostileRfc2217Server::~HostileRfc2217Server() {
  // Must come before the join: Run's last loop ends only on this flag.
  stop_ = true;
  thread_.join();
}

void HostileRfc2217Server::Run(Behaviour behaviour) {
  if (!server_.Accept()) return;
  const int fd = server_.peer;
  const std::string agree =
      Negotiation(kWill, kBinary) + Negotiation(kDo, kBinary) + Negotiation(kDo, kComPort);
  // Nothing reads the refusals that these requests call for, so they pile up on the client's side.
  const std::string storm = Negotiation(kWill, kRefusedOption);
  switch (behaviour) {
    case Behaviour::kNopFlood:
      Flood(fd, std::string{static_cast<char>(kIac), static_cast<char>(kNop)});
      break;
    case Behaviour::kDataFloodInSetup:
      if (SendAll(fd, agree)) Flood(fd, "data");
      break;
    case Behaviour::kDataThenConfirm:
      if (SendAll(fd, agree) && SendAll(fd, std::string(kSetupData, 'd'))) Agree(fd);
      break;
    case Behaviour::kStormInSetup:
      Flood(fd, storm);
      break;
    case Behaviour::kStormAfterSetup:
      if (!SendAll(fd, agree) || !Agree(fd)) break;
      while (!go_ && !stop_) usleep(1000);
      Flood(fd, storm);
      break;
  }
  // Holds the connection, reading nothing, until the test ends.
  while (!stop_) usleep(10 * 1000);
}

bool HostileRfc2217Server::Agree(int fd) {
  Parser parser;
  int confirmed = 0;
  while (!stop_ && confirmed < 5) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    std::vector<Command> commands;
    parser.Feed(buf, static_cast<std::size_t>(n), buf, commands);
    for (const Command& c : commands) {
      if (c.verb != kSb || c.option != kComPort || c.payload.size() < 2) continue;
      const auto command = static_cast<std::uint8_t>(c.payload[0]);
      // Neither answered nor counted, so these do not use up one of the five confirmations.
      if (command == 5 && static_cast<std::uint8_t>(c.payload[1]) >= 4) continue;  // DTR, RTS
      std::string answer = c.payload;
      // In RFC 2217 a server's reply carries the client's command code plus 100, so 1 is answered
      // as 101, here with the value unchanged.
      answer[0] = static_cast<char>(command + 100);
      if (!SendAll(fd, Subnegotiation(kComPort, answer))) return false;
      ++confirmed;
    }
  }
  return confirmed == 5;
}

void HostileRfc2217Server::Flood(int fd, const std::string& unit) {
  const std::string chunk = Repeated(unit);
  const std::size_t whole = chunk.size() - chunk.size() % unit.size();
  std::size_t at = 0;  // where in the chunk the stream goes on: no unit is cut
  for (std::size_t sent = 0; sent < kMaxBytes && !stop_;) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    // MSG_DONTWAIT keeps a client that stopped reading from blocking this thread and with it the
    // destructor's join. MSG_NOSIGNAL turns a closed connection into an error return instead of
    // SIGPIPE.
    const ssize_t n = send(fd, chunk.data() + at, whole - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
    // A partial send resumes mid-unit: with a chunk of 65538 bytes and 65530 sent, the next send
    // takes the last 8 and `at` returns to 0.
    at = (at + static_cast<std::size_t>(n)) % whole;
  }
}
