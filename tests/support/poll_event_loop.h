// The event loop tests and benchmarks host the engine in when there is no window: descriptor
// watches and one-shot timers on poll(2). What a host does with the engine's events (and the
// control's keys) is left to the class that derives from it. Once its watches and timers are in
// place a turn allocates nothing, so that a benchmark measures the engine and not its host.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "device/engine/engine_host.h"

// `Host`: the contract hosted, the engine's or one built on it (the control's).
template <class Host = EngineHost>
class PollEventLoop : public Host {
 public:
  using Callback = EventLoop::Callback;
  int WatchReadable(int fd, Callback onReadable) override {
    const int id = nextId_++;
    // Shared, so that a turn keeps a callback alive while it runs without copying it.
    watches_.push_back({id, fd, std::make_shared<Callback>(std::move(onReadable))});
    return id;
  }
  void Unwatch(int watchId) override {
    std::erase_if(watches_, [&](const Watch& w) { return w.id == watchId; });
  }
  int StartTimer(int milliseconds, Callback onTimeout) override {
    const int id = nextId_++;
    timers_.push_back(
        {id, Clock::now() + std::chrono::milliseconds(milliseconds), std::move(onTimeout)});
    return id;
  }
  void CancelTimer(int timerId) override {
    std::erase_if(timers_, [&](const Timer& t) { return t.id == timerId; });
  }

  // Runs the loop until `done()` holds or `limit` passes; returns whether `done()` held.
  template <class Done>
  bool RunUntil(const Done& done, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      Turn(static_cast<int>(std::min<long long>(left, 50)));
    }
    return true;
  }
  void RunFor(std::chrono::milliseconds time) {
    RunUntil([] { return false; }, time);
  }

  std::size_t WatchCount() const { return watches_.size(); }
  std::size_t TimerCount() const { return timers_.size(); }

 protected:
  ~PollEventLoop() = default;

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    int id;
    int fd;
    std::shared_ptr<Callback> cb;
  };
  struct Timer {
    int id;
    Clock::time_point due;
    Callback cb;
  };

  // Waits up to `maxWaitMs` (less when a timer is due sooner), then calls the callbacks of the
  // readable descriptors and of the timers due, each in the order it was added. A callback may
  // add and remove watches and timers, and one removed by an earlier callback is not called.
  void Turn(int maxWaitMs) {
    // The scratch lists are reused from turn to turn; a turn run from inside a callback gets
    // lists of its own.
    Scratch s = std::exchange(scratch_, {});
    int wait = maxWaitMs;
    const auto now = Clock::now();
    for (const Timer& t : timers_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
      wait = std::min<int>(wait, left < 0 ? 0 : static_cast<int>(left));
    }
    s.fds.clear();
    s.ids.clear();
    for (const Watch& w : watches_) {
      s.fds.push_back({w.fd, POLLIN, 0});
      s.ids.push_back(w.id);
    }
    poll(s.fds.data(), s.fds.size(), wait);
    for (std::size_t i = 0; i < s.fds.size(); ++i) {
      if (!s.fds[i].revents) continue;
      auto it = std::find_if(watches_.begin(), watches_.end(),
                             [&](const Watch& w) { return w.id == s.ids[i]; });
      if (it == watches_.end()) continue;  // removed by an earlier callback
      const std::shared_ptr<Callback> cb = it->cb;
      (*cb)();
    }
    const auto after = Clock::now();
    s.ids.clear();
    for (const Timer& t : timers_) {
      if (t.due <= after) s.ids.push_back(t.id);
    }
    for (int id : s.ids) {
      auto it =
          std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
      if (it == timers_.end()) continue;  // cancelled by an earlier callback
      Callback cb = std::move(it->cb);
      timers_.erase(it);
      cb();
    }
    scratch_ = std::move(s);
  }

  struct Scratch {
    std::vector<pollfd> fds;
    std::vector<int> ids;
  };

  int nextId_ = 1;
  std::vector<Watch> watches_;
  std::vector<Timer> timers_;
  Scratch scratch_;
};
