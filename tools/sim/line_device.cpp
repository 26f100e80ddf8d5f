#include "tools/sim/line_device.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// A client that stopped reading is not sent an ever-growing backlog.
constexpr size_t kMaxOutput = 64 * 1024;
// While no client has the port open the master reports a hang-up at once on every poll, so it is
// left out and looked at again after this long.
constexpr int kNoClientRecheckMs = 100;

bool ClientConnected(int master) {
  pollfd p{master, POLLIN, 0};
  return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

class TimerFd {
 public:
  explicit TimerFd(long intervalMs) {
    if (intervalMs <= 0) return;
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd_ < 0) return;
    itimerspec period{};
    period.it_interval.tv_sec = intervalMs / 1000;
    period.it_interval.tv_nsec = (intervalMs % 1000) * 1000000L;
    period.it_value = period.it_interval;
    timerfd_settime(fd_, 0, &period, nullptr);
  }
  ~TimerFd() {
    if (fd_ >= 0) close(fd_);
  }
  TimerFd(const TimerFd&) = delete;
  TimerFd& operator=(const TimerFd&) = delete;
  int fd() const { return fd_; }
  bool failed(long intervalMs) const { return intervalMs > 0 && fd_ < 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::string LineDevice::ScanLine(unsigned long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SCAN %06lu\r", n % 1000000);
  return buf;
}

void LineDevice::QueueOutput(const std::string& bytes) {
  if (output_.size() + bytes.size() > kMaxOutput) return;
  output_ += bytes;
}

void LineDevice::SendScanLine() {
  QueueOutput(ScanLine(++lineNo_));
}

bool LineDevice::ReadFromClient(std::string* error) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(port_.master(), buf, sizeof buf);
    if (n > 0) {
      // A log that fails to take the bytes must not stop the device.
      if (logFd_ >= 0 && write(logFd_, buf, static_cast<size_t>(n)) < 0) logFd_ = -1;
      QueueOutput(std::string(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EIO)) return true;
    *error = std::string("reading the pseudo-terminal failed: ") +
             (n == 0 ? "end of file" : std::strerror(errno));
    return false;
  }
}

bool LineDevice::WriteToClient(std::string* error) {
  while (!output_.empty()) {
    ssize_t n = write(port_.master(), output_.data(), output_.size());
    if (n > 0) {
      output_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EIO)) return true;
    *error = std::string("writing the pseudo-terminal failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool LineDevice::Run(int stopFd, std::string* error) {
  TimerFd timer(intervalMs_);
  if (timer.failed(intervalMs_)) {
    *error = std::string("cannot create the interval timer: ") + std::strerror(errno);
    return false;
  }
  bool connected = ClientConnected(port_.master());
  for (;;) {
    pollfd fds[3] = {{stopFd, POLLIN, 0}, {timer.fd(), POLLIN, 0}, {-1, 0, 0}};
    if (connected) {
      fds[2].fd = port_.master();
      fds[2].events = static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT));
    }
    int ready = poll(fds, 3, connected ? -1 : kNoClientRecheckMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      *error = std::string("poll failed: ") + std::strerror(errno);
      return false;
    }
    if (fds[0].revents & POLLIN) return true;
    if (fds[1].revents & POLLIN) {
      uint64_t expirations = 0;
      // A scanner nobody listens to is not heard: lines are only sent to a client.
      if (read(timer.fd(), &expirations, sizeof expirations) > 0 && connected) SendScanLine();
    }
    if (!connected) {
      connected = ClientConnected(port_.master());
      // A client that came and went between two looks left its bytes: they are logged, and
      // echoed to nobody.
      if (!connected) {
        if (!ReadFromClient(error)) return false;
        output_.clear();
      }
      continue;
    }
    if (fds[2].revents & POLLHUP) {
      // What the client sent just before it closed is still to be read (and logged).
      if (!ReadFromClient(error)) return false;
      connected = false;
      output_.clear();
      port_.DropUnread();
      continue;
    }
    if ((fds[2].revents & POLLIN) && !ReadFromClient(error)) return false;
    if (!WriteToClient(error)) return false;
  }
}

}  // namespace sim
