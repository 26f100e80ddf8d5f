/*
 * Writes back what it reads from a borrowed descriptor, in a poll loop on its own thread. A pipe
 * is the second thing polled, so that the destructor can end a wait that has no timeout. The
 * descriptor has to stay open until the destructor has joined, and is not closed here.
 */
#include "common/echo_peer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

EchoPeer::EchoPeer(int masterFd) : fd_(masterFd) {
  if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
  thread_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) return;
      if (!p[0].revents) continue;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const ssize_t w = write(fd_, buf + at, static_cast<std::size_t>(n - at));
        if (w <= 0) return;
        at += w;
      }
    }
  });
}

EchoPeer::~EchoPeer() {
  if (stopPipe_[1] >= 0) {
    const char c = 0;
    (void)!write(stopPipe_[1], &c, 1);
  }
  // Joining comes before the closes, as the thread polls the pipe's read end until it returns.
  if (thread_.joinable()) thread_.join();
  if (stopPipe_[0] >= 0) close(stopPipe_[0]);
  if (stopPipe_[1] >= 0) close(stopPipe_[1]);
}
