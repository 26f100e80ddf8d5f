// A network serial port server of the test's own on 127.0.0.1 that speaks as far as its script
// says, for what Debian's ser2net cannot be made to do; it records what the client asked of it.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/engine/telnet.h"
#include "support/loopback_server.h"

inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// It takes the negotiation on a thread of its own while Open runs; once Open has returned the
// test stops it and plays the device on `peer`.
class ScriptedServer {
 public:
  static constexpr std::string_view kBanner = "ready\r\n";  // data before the negotiation

  enum class Script {
    kAgree,      // like a serial port server: a banner, then agrees and confirms all but the
                 // modem lines
    kNoComPort,  // a Telnet server without the option: DONT COM-PORT-OPTION
    kEcho,       // a plain TCP server that echoes
    kSilent,     // a plain TCP server that says nothing
    kNoConfirm,  // agrees to the option but confirms no setting
    kOtherRate,  // confirms 9600 baud whatever was asked
    kBusy,       // says its port is in use and hangs up
  };

  explicit ScriptedServer(Script script) : thread_([this, script] { Run(script); }) {}
  ~ScriptedServer() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::u16string Service() const { return server_.Service(); }
  int Peer() const { return server_.peer; }

  std::vector<std::string> settings;  // COM-PORT-OPTION payloads received; read after Stop

 private:
  void Run(Script script) {
    if (!server_.Accept()) return;
    const int fd = server_.peer;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (script == Script::kBusy) {
      SendAll(fd, "Port already in use\r\n");
      shutdown(fd, SHUT_RDWR);
      return;
    }
    const bool telnet = script != Script::kEcho && script != Script::kSilent;
    if (script == Script::kAgree) SendAll(fd, kBanner);
    if (telnet) {
      SendAll(fd, telnet::Negotiation(telnet::kWill, telnet::kBinary) +
                      telnet::Negotiation(telnet::kDo, telnet::kBinary));
      if (script != Script::kNoComPort)
        SendAll(fd, telnet::Negotiation(telnet::kDo, telnet::kComPort));
    }
    telnet::Parser parser;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      if (script == Script::kEcho && !SendAll(fd, std::string_view(buf, n))) return;
      if (!telnet) continue;
      std::vector<telnet::Command> commands;
      parser.Feed(buf, static_cast<std::size_t>(n), buf, commands);
      for (const telnet::Command& c : commands) {
        if (c.verb == telnet::kWill && c.option == telnet::kComPort &&
            script == Script::kNoComPort) {
          SendAll(fd, telnet::Negotiation(telnet::kDont, telnet::kComPort));
        }
        if (c.verb != telnet::kSb || c.option != telnet::kComPort || c.payload.empty()) continue;
        settings.push_back(c.payload);
        const auto command = static_cast<std::uint8_t>(c.payload[0]);
        const bool modemLine = command == 5 && static_cast<std::uint8_t>(c.payload[1]) >= 4;
        if (script == Script::kNoConfirm || modemLine) continue;
        std::string answer = c.payload;
        answer[0] = static_cast<char>(command + 100);
        if (script == Script::kOtherRate && command == 1) answer = B({101, 0, 0, 0x25, 0x80});
        SendAll(fd, telnet::Subnegotiation(telnet::kComPort, answer));
      }
    }
  }

  LoopbackServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it uses the members above
};
