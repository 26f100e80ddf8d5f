// A listening TCP socket on the loopback interface (IPv4 or IPv6) on a port the system picks,
// standing in for a networked device.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>
#include <vector>

struct LoopbackServer {
  // `port` 0: one the system picks; another: that one, also while an earlier server's
  // connections on it linger (a server restarted).
  explicit LoopbackServer(int family = AF_INET, int backlog = 8, bool listening = true,
                          int port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Accept();     // waits up to 2 s for the connection; it becomes `peer`
  void ResetPeer();  // closes `peer` with a reset (RST) instead of an orderly end
  std::u16string Service() const;

  int fd = -1, peer = -1, port = 0;
};

// Fills the accept queue of a `server` made with backlog 0 with connection attempts that it
// never accepts, so that further attempts go unanswered (the kernel drops their SYNs). Returns
// the attempts' descriptors, for the caller to close.
std::vector<int> FillAcceptQueue(const LoopbackServer& server);

// Sends all of `bytes` on a connected socket; false when the other side has gone (no SIGPIPE).
bool SendAll(int fd, std::string_view bytes);
