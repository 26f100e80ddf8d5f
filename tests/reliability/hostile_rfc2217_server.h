// A network serial port server (RFC 2217) on 127.0.0.1 that misbehaves on purpose, for the
// client's bounds: it floods, storms or stops reading, each as its behaviour says. It serves one
// connection on a thread of its own and sends at most kMaxBytes, so that a client without
// bounds still ends (its memory then shows the fault).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "support/loopback_server.h"

class HostileRfc2217Server {
 public:
  enum class Behaviour {
    kNopFlood,          // IAC NOP without pause from the start, nothing else
    kDataFloodInSetup,  // agrees to the option, then data without pause; confirms nothing
    kDataThenConfirm,   // agrees, sends kSetupData bytes of data, then confirms every setting
    kStormInSetup,      // requests (WILL of an option refused) without pause, reads nothing
    kStormAfterSetup,   // a proper setup, then once Go() is called the same storm
  };
  static constexpr std::size_t kMaxBytes = 256u << 20;
  static constexpr std::size_t kSetupData = 200u << 10;  // within the client's bound

  explicit HostileRfc2217Server(Behaviour behaviour);
  ~HostileRfc2217Server();
  HostileRfc2217Server(const HostileRfc2217Server&) = delete;
  HostileRfc2217Server& operator=(const HostileRfc2217Server&) = delete;

  std::u16string Service() const { return server_.Service(); }
  void Go() { go_ = true; }  // kStormAfterSetup: the client's Open has returned

 private:
  void Run(Behaviour behaviour);
  bool Agree(int fd);                           // takes the negotiation and confirms the settings
  void Flood(int fd, const std::string& unit);  // `unit` again and again, until kMaxBytes

  LoopbackServer server_;
  std::atomic<bool> stop_{false}, go_{false};
  std::thread thread_;  // last: it uses the members above
};
