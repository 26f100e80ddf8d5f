/*
 * A single-threaded event loop over poll, with descriptor watches and one-shot timers. Step waits
 * once, runs the callbacks of ready descriptors and then those of due timers; RunUntil repeats it
 * until a condition holds or time is up. Callbacks may add or remove entries while they are being
 * dispatched, so Step notes ids and looks each one up again before calling it.
 */
#include "common/poll_host.h"

#include <poll.h>

#include <algorithm>

int PollHost::WatchReadable(int fd, Callback onReadable) {
  const int id = nextId_++;
  watches_.push_back({id, fd, std::move(onReadable)});
  return id;
}

void PollHost::Unwatch(int watchId) {
  std::erase_if(watches_, [&](const Watch& w) { return w.id == watchId; });
}

int PollHost::StartTimer(int milliseconds, Callback onTimeout) {
  const int id = nextId_++;
  timers_.push_back(
      {id, Clock::now() + std::chrono::milliseconds(milliseconds), std::move(onTimeout)});
  return id;
}

void PollHost::CancelTimer(int timerId) {
  std::erase_if(timers_, [&](const Timer& t) { return t.id == timerId; });
}

void PollHost::Step(int maxWaitMs) {
  int wait = maxWaitMs;
  if (!timers_.empty()) {
    const auto now = Clock::now();
    for (const Timer& t : timers_) {
      // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin until the
      // timer is due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
      wait = std::min<int>(wait, left < 0 ? 0 : static_cast<int>(left));
    }
  }
  pollfd fds[8];
  int ids[8];
  const std::size_t n = std::min<std::size_t>(watches_.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    fds[i] = {watches_[i].fd, POLLIN, 0};
    ids[i] = watches_[i].id;
  }
  poll(fds, n, wait);
  for (std::size_t i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    auto it = std::find_if(watches_.begin(), watches_.end(),
                           [&](const Watch& w) { return w.id == ids[i]; });
    if (it == watches_.end()) continue;  // removed by an earlier callback
    // Called through a copy, as the callback may remove its own watch and with it the stored
    // function.
    Callback cb = it->cb;
    cb();
  }
  if (timers_.empty()) return;
  const auto after = Clock::now();
  // The ids are collected first because callbacks change the list; a timer started by one of them
  // waits for a later step.
  std::vector<int> due;
  for (const Timer& t : timers_) {
    if (t.due <= after) due.push_back(t.id);
  }
  for (int id : due) {
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;
    Callback cb = std::move(it->cb);
    // Erased before the call: the timer fires once, and its callback is free to start a new one.
    timers_.erase(it);
    cb();
  }
}

// The condition is tested before the time, so a zero limit still tests it once. It is tested again
// after each step, which waits 50 ms at most.
bool PollHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    Step(static_cast<int>(std::min<long long>(left, 50)));
  }
  return true;
}
