// A TCP connection to Host and Service (IPv4 or IPv6), made within a timeout.
#pragma once

#include <memory>
#include <string>

#include "device/engine/connection.h"
#include "device/engine/errors.h"

class TcpClient : public Connection {
 public:
  // `timeoutMs` bounds the whole wait, name lookup included; < 0 leaves it to the system: as long
  // as the kernel tries to connect (from net.ipv4.tcp_syn_retries, 127 s by default).
  static EngineError Connect(std::string_view host, std::string_view service, int timeoutMs,
                             std::unique_ptr<Connection>& connection);
  // A connection made without blocking elsewhere on `fd`, which it now owns; `name` as Connect
  // names it.
  static std::unique_ptr<Connection> Adopt(int fd, std::string name);
  ~TcpClient() override;
  ssize_t Send(const char* bytes, std::size_t size) override;

 private:
  TcpClient() = default;
};
