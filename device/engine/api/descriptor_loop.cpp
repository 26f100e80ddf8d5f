#include "device/engine/api/descriptor_loop.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {
constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr int kReadyAtOnce = 256;
}  // namespace

DescriptorLoop::DescriptorLoop() {
  Ready();
}

DescriptorLoop::~DescriptorLoop() {
  if (timerFd_ >= 0) close(timerFd_);
  if (epoll_ >= 0) close(epoll_);
}

EngineError DescriptorLoop::Ready() {
  if (epoll_ < 0) epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ >= 0 && timerFd_ < 0) {
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = nullptr;  // the timer; a watch's event points at it
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, timerFd_, &ev) != 0) {
        close(timerFd_);
        timerFd_ = -1;
      }
    }
  }
  if (epoll_ >= 0 && timerFd_ >= 0) {
    if (external_) ArmTimerFd(true);
    return Ok();
  }
  return MakeError(engine_error::kOpenFailed,
                   "The event loop that serves the device got no descriptor of its own (" +
                       SystemReason(errno) + ").");
}

int DescriptorLoop::Fd() {
  if (!external_) {
    external_ = true;
    ArmTimerFd(true);
  }
  return epoll_;
}

int DescriptorLoop::WatchReadable(int fd, Callback onReadable, std::span<const HotMemory> hot) {
  if (epoll_ < 0) return 0;
  auto watch = std::make_unique<Watch>();
  watch->cb = std::move(onReadable);
  watch->fd = fd;
  for (std::size_t k = 0; k < std::min(hot.size(), kHotSpots); ++k) {
    if (!hot[k].at || hot[k].bytes == 0) continue;
    // Whole cache lines, from the one the memory begins in to the one it ends in.
    const auto begin = reinterpret_cast<std::uintptr_t>(hot[k].at);
    const std::uintptr_t lines = (begin + hot[k].bytes - 1) / kCacheLine - begin / kCacheLine + 1;
    watch->hot[k] = reinterpret_cast<const void*>(begin / kCacheLine * kCacheLine);
    watch->hotLines[k] = static_cast<std::uint8_t>(std::min<std::uintptr_t>(lines, 8));
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = watch.get();
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
  const int id = nextId_++;
  watches_.emplace(id, std::move(watch));
  return id;
}

void DescriptorLoop::Unwatch(int watchId) {
  auto it = watches_.find(watchId);
  if (it == watches_.end()) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second->fd, nullptr);
  it->second->live = false;  // an event of this round for it calls nothing
  unwatched_.push_back(std::move(it->second));
  watches_.erase(it);
  FreeUnwatched();
}

void DescriptorLoop::FreeUnwatched() {
  if (running_ == 0) unwatched_.clear();
}

int DescriptorLoop::StartTimer(int milliseconds, Callback onTimeout) {
  const int id = nextId_++;
  const auto due = Clock::now() + std::chrono::milliseconds(milliseconds);
  timers_.emplace(id, Timer{due, std::move(onTimeout)});
  dueOrder_.emplace(due, id);
  if (external_) ArmTimerFd();
  return id;
}

void DescriptorLoop::CancelTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return;
  dueOrder_.erase({it->second.due, timerId});
  timers_.erase(it);  // the descriptor may wake once for nothing; the next round re-arms it
}

std::span<char> DescriptorLoop::ReadBuffer() {
  if (readBufferHeld_) return {};
  if (readBuffer_.empty()) readBuffer_.resize(kReadBufferSize);
  return readBuffer_;
}

// The timer descriptor fires at the earliest due time (steady_clock is CLOCK_MONOTONIC). It is
// set again only when that time comes sooner than the one set, or after it fired: the engine
// moves its block timer at every read, and a system call each time would cost throughput.
void DescriptorLoop::ArmTimerFd(bool force) {
  if (timerFd_ < 0) return;
  const Clock::time_point due =
      dueOrder_.empty() ? Clock::time_point::max() : dueOrder_.begin()->first;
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

void DescriptorLoop::RunDueTimers() {
  const auto now = Clock::now();
  // Only those due now: a timer a callback starts with no delay waits for the next round.
  std::vector<int> due;
  for (auto it = dueOrder_.begin(); it != dueOrder_.end() && it->first <= now; ++it) {
    due.push_back(it->second);
  }
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier callback
    Callback cb = std::move(it->second.cb);
    dueOrder_.erase({it->second.due, id});
    timers_.erase(it);
    cb();
  }
}

void DescriptorLoop::Round(int timeoutMs) {
  if (epoll_ < 0) return;
  if (timeoutMs != 0 && !dueOrder_.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(dueOrder_.begin()->first - Clock::now());
    const int untilTimer = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    timeoutMs = timeoutMs < 0 ? untilTimer : std::min(timeoutMs, untilTimer);
  }
  epoll_event ready[kReadyAtOnce];
  const int n = epoll_wait(epoll_, ready, kReadyAtOnce, timeoutMs);
  bool timerFired = false;
  struct Running {
    DescriptorLoop& loop;
    explicit Running(DescriptorLoop& l) : loop(l) { ++loop.running_; }
    ~Running() {
      --loop.running_;
      loop.FreeUnwatched();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  };
  {
    const Running running(*this);
    if (n > 0) __builtin_prefetch(ready[0].data.ptr);
    if (n > 1) __builtin_prefetch(ready[1].data.ptr);
    for (int i = 0; i < n; ++i) {
      // With many devices ready each one's state is a cache miss: while this one is served the
      // watch two ahead is fetched, and what the next one's callback touches first.
      if (i + 2 < n) __builtin_prefetch(ready[i + 2].data.ptr);
      if (i + 1 < n && ready[i + 1].data.ptr != nullptr) {
        const Watch& next = *static_cast<const Watch*>(ready[i + 1].data.ptr);
        if (next.live) PrefetchHot(next);  // a removed one's memory may be gone
      }
      if (ready[i].data.ptr == nullptr) {
        std::uint64_t expirations;
        [[maybe_unused]] ssize_t r = read(timerFd_, &expirations, sizeof expirations);
        timerFired = true;
        continue;
      }
      const Watch& watch = *static_cast<const Watch*>(ready[i].data.ptr);
      if (watch.live) watch.cb();  // not once removed by an earlier callback
    }
  }
  RunDueTimers();
  if (!external_) return;
  if (timerFired) armed_ = Clock::time_point::max();
  ArmTimerFd(timerFired);
}

void DescriptorLoop::PrefetchHot(const Watch& watch) {
  for (std::size_t k = 0; k < kHotSpots; ++k) {
    const char* at = static_cast<const char*>(watch.hot[k]);
    for (unsigned line = 0; line < watch.hotLines[k]; ++line)
      __builtin_prefetch(at + kCacheLine * line);
  }
}

void DescriptorLoop::Process() {
  Round(0);
}

void DescriptorLoop::Run(Clock::time_point until, bool whileBusy) {
  stopped_ = false;
  while (!stopped_ && (!whileBusy || Busy())) {
    const auto now = Clock::now();
    if (now >= until) return;
    int timeoutMs = -1;
    if (until != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
      timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    Round(timeoutMs);
  }
}
