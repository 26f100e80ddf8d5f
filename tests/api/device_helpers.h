// What the API tests share: bytes as text and back, settings for a pty or a server of the
// test's own, and a program's own loop around a Device.
#pragma once

#include <poll.h>
#include <porvane2/device.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/loopback_server.h"
#include "support/pty_pair.h"

inline std::span<const std::byte> Bytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

inline std::string Text(std::span<const std::byte> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Waits on the device's descriptor the way a program's own loop would.
inline bool RunUntil(porvane2::Device& device, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pollfd p{device.fd(), POLLIN, 0};
    if (poll(&p, 1, 50) > 0) device.process();
  }
  return true;
}

inline porvane2::Settings OnPty(const PtyPair& pty) {
  porvane2::Settings s;
  s.connection = porvane2::SerialSettings{.device = pty.slavePath};
  return s;
}

inline porvane2::Settings OnTcp(const LoopbackServer& server) {
  const std::u16string service = server.Service();
  porvane2::Settings s;
  s.connection = porvane2::TcpSettings{"127.0.0.1", std::string(service.begin(), service.end())};
  return s;
}
