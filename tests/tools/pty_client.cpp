/*
 * Opens a terminal by path and exchanges raw bytes with whatever is on its other side, under time
 * limits. The descriptor is non-blocking, so Write and Read wait in poll; ReadUntil is built on
 * single-byte calls of Read. When opening fails, fd_ is -1 and error_ says why.
 */
#include "tools/pty_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
}

PtyClient::PtyClient(const std::string& path) {
  // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test process.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) {
    error_ = path + " is not a terminal: " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return;
  }
  // Without raw mode the terminal would hold input back until a line end, echo it, and translate
  // carriage returns and newlines.
  cfmakeraw(&tio);
  tcsetattr(fd_, TCSANOW, &tio);
}

PtyClient::~PtyClient() {
  if (fd_ >= 0) close(fd_);
}

bool PtyClient::Write(const std::string& bytes) {
  size_t done = 0;
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (done < bytes.size() && Clock::now() < deadline) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      // A full buffer is waited out in slices of 50 ms, so that the loop gets back to its 3 second
      // deadline.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 50);
    }
  }
  return done == bytes.size();
}

std::string PtyClient::Read(size_t count, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    // Capped at what is still wanted, so that later bytes stay in the terminal for the next call.
    ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return got;
}

std::string PtyClient::ReadUntil(char end, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.empty() || got.back() != end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    // One byte at a time, so nothing after the end character is consumed: from "ok\rnext" with end
    // '\r' the result is "ok\r" and "next" stays unread. An empty result means that the end
    // character did not come.
    std::string c = Read(1, left);
    if (c.empty()) return {};
    got += c;
  }
  return got;
}
