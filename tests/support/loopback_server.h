// A listening TCP socket on the loopback interface (IPv4 or IPv6) on a port the system picks,
// standing in for a networked device.
#pragma once

#include <sys/socket.h>

#include <string>

struct LoopbackServer {
  explicit LoopbackServer(int family = AF_INET, int backlog = 8, bool listening = true);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Accept();     // waits up to 2 s for the connection; it becomes `peer`
  void ResetPeer();  // closes `peer` with a reset (RST) instead of an orderly end
  std::u16string Service() const;

  int fd = -1, peer = -1, port = 0;
};
