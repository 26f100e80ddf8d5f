#include "device/engine/api/descriptor_loop.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <vector>

namespace {
constexpr std::uint64_t kTimerKey = 0;  // watch ids start at 1
}

DescriptorLoop::DescriptorLoop() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (epoll_ < 0 || timerFd_ < 0) {
    const int err = errno;
    if (epoll_ >= 0) close(epoll_);
    if (timerFd_ >= 0) close(timerFd_);
    throw std::system_error(err, std::generic_category(), "porvane2::Device: epoll or timerfd");
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kTimerKey;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, timerFd_, &ev);
}

DescriptorLoop::~DescriptorLoop() {
  close(timerFd_);
  close(epoll_);
}

int DescriptorLoop::WatchReadable(int fd, Callback onReadable) {
  const int id = nextId_++;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = static_cast<std::uint64_t>(id);
  epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  watches_[id] = Watch{fd, std::move(onReadable)};
  return id;
}

void DescriptorLoop::Unwatch(int watchId) {
  auto it = watches_.find(watchId);
  if (it == watches_.end()) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  watches_.erase(it);
}

int DescriptorLoop::StartTimer(int milliseconds, Callback onTimeout) {
  const int id = nextId_++;
  timers_[id] = Timer{Clock::now() + std::chrono::milliseconds(milliseconds), std::move(onTimeout)};
  ArmTimerFd();
  return id;
}

void DescriptorLoop::CancelTimer(int timerId) {
  timers_.erase(timerId);  // the descriptor may wake once for nothing; Process re-arms it
}

// The timer descriptor fires at the earliest due time (steady_clock is CLOCK_MONOTONIC). It is
// set again only when that time comes sooner than the one set, or after it fired: the engine
// moves its block timer at every read, and a system call each time would cost throughput.
void DescriptorLoop::ArmTimerFd(bool force) {
  Clock::time_point due = Clock::time_point::max();
  for (const auto& [id, t] : timers_) due = std::min(due, t.due);
  if (!force && due >= armed_) return;
  armed_ = due;
  itimerspec setting{};
  if (due != Clock::time_point::max()) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
    setting.it_value.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    setting.it_value.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  }
  timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

void DescriptorLoop::Process() {
  epoll_event ready[8];
  const int n = epoll_wait(epoll_, ready, 8, 0);
  bool timerFired = false;
  for (int i = 0; i < n; ++i) {
    if (ready[i].data.u64 == kTimerKey) {
      std::uint64_t expirations;
      [[maybe_unused]] ssize_t r = read(timerFd_, &expirations, sizeof expirations);
      timerFired = true;
      continue;
    }
    auto it = watches_.find(static_cast<int>(ready[i].data.u64));
    if (it == watches_.end()) continue;  // removed by an earlier callback
    Callback cb = it->second.cb;
    cb();
  }
  const auto now = Clock::now();
  std::vector<int> due;
  for (const auto& [id, t] : timers_) {
    if (t.due <= now) due.push_back(id);
  }
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier callback
    Callback cb = std::move(it->second.cb);
    timers_.erase(it);
    cb();
  }
  if (timerFired) armed_ = Clock::time_point::max();
  ArmTimerFd(timerFired);
}
